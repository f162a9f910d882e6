#!/usr/bin/python3
"""The installed glyphmark against a catalogue server of this test's own.

The server, on a free port of 127.0.0.1, lists one family whose one style is
a file of fonts-dejavu-core. The program, driven through its accessibility
tree as a person with a screen reader would drive it, selects the family and
installs it: the file must then be in the font directory of the test's own
home, byte for byte, and fontconfig must list it there. Run on a display and
a session bus of its own (install-a-family starts both)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FAMILY = "Autopkgtest Sans"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_PATH = "/files/AutopkgtestSans-Regular.ttf"
KEY = "autopkgtest-key-abcdefghijklmnopqrstuvw"
USER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gtk", "tests",
                    "support", "atspi_user.py")
# Bounds on every wait: a step that is not done by then has failed.
STEP_SECONDS = 60
START_SECONDS = 120
INSTALL_SECONDS = 60


class Catalogue(BaseHTTPRequestHandler):
    """The web-font list, the stylesheet and the font file, as the service
    answers them."""

    requests = []
    lock = threading.Lock()

    def do_GET(self):
        with self.lock:
            self.requests.append(self.path)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        base = "http://%s:%d" % self.server.server_address
        if url.path == "/webfonts/v1/webfonts":
            if query.get("key") != [KEY]:
                self.answer(400, "application/json", b'{"error": {"code": 400}}')
                return
            family = {"kind": "webfonts#webfont", "family": FAMILY, "category": "sans-serif",
                      "variants": ["regular"], "subsets": ["latin"], "version": "v1",
                      "files": {"regular": base + FONT_PATH}}
            listing = {"kind": "webfonts#webfontList", "items": [family]}
            self.answer(200, "application/json; charset=UTF-8", json.dumps(listing).encode())
        elif url.path == "/css":
            rule = ("@font-face {\n  font-family: '%s';\n  font-style: normal;\n"
                    "  font-weight: 400;\n  src: url(%s%s) format('truetype');\n}\n"
                    % (FAMILY, base, FONT_PATH))
            self.answer(200, "text/css; charset=utf-8", rule.encode())
        elif url.path == FONT_PATH:
            with open(FONT, "rb") as font:
                self.answer(200, "font/ttf", font.read())
        else:
            self.answer(404, "text/plain", b"not found\n")

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def as_user(pid, *step):
    """One step of the accessibility user; its output, or None (and then
    what it said in last_step_error)."""
    done = subprocess.run(["/usr/bin/python3", USER, "Glyphmark", str(pid), *step],
                          capture_output=True, text=True, timeout=STEP_SECONDS, check=False)
    if done.returncode == 0:
        return done.stdout
    as_user.last_error = done.stderr
    return None


as_user.last_error = ""


def until(seconds, done):
    """Polls `done` until it holds or `seconds` have passed; whether it held."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.2)
    return False


def fail(message, program, errors):
    if program.poll() is None:
        program.kill()
    program.wait()
    errors.seek(0)
    print("install-a-family: %s; the accessibility user last said:\n%s\nthe program said:\n%s"
          % (message, as_user.last_error, errors.read()), file=sys.stderr)
    sys.exit(1)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Catalogue)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]

    home = tempfile.mkdtemp(dir=os.environ.get("AUTOPKGTEST_TMP"))
    fonts = os.path.join(home, ".local", "share", "fonts")
    env = dict(os.environ, HOME=home, GLYPHMARK_API_URL=base, GLYPHMARK_CSS_URL=base,
               GLYPHMARK_API_KEY=KEY)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    errors = tempfile.TemporaryFile("w+", dir=home)
    program = subprocess.Popen([shutil.which("glyphmark") or "glyphmark"], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=errors)

    listed = FAMILY + "\n"
    if not until(START_SECONDS, lambda: program.poll() is not None or as_user(program.pid, "list")
                 == listed):
        fail("the family was not listed", program, errors)
    if program.poll() is not None:
        fail("the program ended with status %d" % program.returncode, program, errors)
    if as_user(program.pid, "select", "0") is None:
        fail("the family could not be selected", program, errors)
    if as_user(program.pid, "click", "Install") is None:
        fail("Install could not be clicked", program, errors)

    def said(line):
        errors.seek(0)
        return any(text.startswith(line) for text in errors.read().splitlines())

    if not until(INSTALL_SECONDS, lambda: program.poll() is not None or said(FAMILY + " installed")
                 or said("unable to install font: ")):
        fail("the program said nothing of the install", program, errors)
    if not said(FAMILY + " installed"):
        fail("the program did not say the family was installed", program, errors)
    files = os.listdir(fonts) if os.path.isdir(fonts) else []
    if len(files) != 1:
        fail("the font directory holds %s, not one file" % files, program, errors)
    with open(os.path.join(fonts, files[0]), "rb") as got, open(FONT, "rb") as served:
        if got.read() != served.read():
            fail("%s is not the file served" % files[0], program, errors)
    listing = subprocess.run(["fc-list", "--format", "%{file}\n"], env=env, capture_output=True,
                             text=True, timeout=STEP_SECONDS, check=True).stdout
    if os.path.join(fonts, files[0]) not in listing.splitlines():
        fail("fontconfig does not list %s" % files[0], program, errors)
    if FONT_PATH not in [path.split("?")[0] for path in Catalogue.requests]:
        fail("the font was not fetched from the test's server", program, errors)

    if as_user(program.pid, "click", "Close") is None:
        fail("the window could not be closed", program, errors)
    try:
        status = program.wait(timeout=STEP_SECONDS)
    except subprocess.TimeoutExpired:
        fail("the program did not end after its window was closed", program, errors)
    if status != 0:
        fail("the program ended with status %d" % status, program, errors)
    print("install-a-family: %s installed as %s, and listed by fontconfig" % (FAMILY, files[0]))
    server.shutdown()


if __name__ == "__main__":
    main()
