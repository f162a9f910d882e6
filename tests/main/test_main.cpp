// The main of every test binary. The services start pointed at a closed
// loopback port, so a test that forgets to name its own servers fails at once
// instead of reaching the real ones; a test's own settings override these.
#include <gtest/gtest.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  setenv("GLYPHMARK_API_URL", "https://127.0.0.1:9", 0);
  setenv("GLYPHMARK_CSS_URL", "http://127.0.0.1:9", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
