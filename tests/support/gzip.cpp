/*
 * Makes gzip streams in memory with zlib: one function compresses a given string in a single call,
 * the other feeds a large body through in pieces, so that its uncompressed form is never held
 * whole.
 */
#include "gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "catalogue.hpp"

namespace glyphmark::testing {

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound allows for the worst case, so one Z_FINISH call can end the stream; total_out
  // then cuts off the spare bytes.
  std::string output(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

std::string gzip_font_of_size(std::size_t size) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string input = font_file("");
  input.resize(1024 * 1024, 'g');
  std::string output;
  char out[64 * 1024];
  // A size of 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB; taking the last brings left to 0,
  // which turns the flush to Z_FINISH.
  for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
    if (stream.avail_in == 0) {
      const std::size_t piece = std::min(left, input.size());
      if (left < size) input.replace(0, 4, "gggg");  // only the first piece starts like a font
      stream.next_in = reinterpret_cast<Bytef*>(input.data());
      stream.avail_in = static_cast<uInt>(piece);
      left -= piece;
    }
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer may mean that more output is pending.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      deflate(&stream, flush);
      output.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return output;
}

}  // namespace glyphmark::testing
