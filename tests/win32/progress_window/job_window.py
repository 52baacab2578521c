#!/usr/bin/python3
"""The progress window of tarvex.dll during a real job, on screen: runs
job_window_host.c under Wine on a private Xvfb screen against a private
Dovecot holding two Japanese mails, and checks the picture the host took of
its window (the title's green while the job runs). With TARVEX_SCREENSHOT_DIR
set, keeps it there as NAME (docs/progress-window-windows.png is made so).

  job_window.py --wine WINE --host job_window_host.exe --dll tarvex.dll --name NAME.png

A fresh Wine prefix of its own (the test run's has no display driver):
unmanaged X11 windows (a managed one waits about two seconds for a window
manager when it closes) and a Japanese Gothic face (IPA) for the dialog's
"ＭＳ Ｐゴシック", as on a Windows without that font.
"""

import argparse
import base64
import email.header
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from tarvex_fixtures import MailServers  # noqa: E402

GREEN = (0x00, 0xC0, 0x00)


def encoded(text):
    return email.header.Header(text, "iso-2022-jp").encode()


# A text mail, then a file mail (the file as the whole body, named by its
# Content-Type), which the host stores.
MAILS = [
    ("Subject: %s\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
     % encoded("週報（第12週）")).encode("ascii") + "今週の作業内容を送ります。\r\n".encode("iso-2022-jp"),
    ("Subject: %s\r\nContent-Type: text/plain; name=\"%s\"\r\nContent-Transfer-Encoding: base64\r\n\r\n%s\r\n"
     % (encoded("会議の議事録"), encoded("議事録.txt"),
        base64.b64encode("議事録\r\n".encode("cp932")).decode("ascii"))).encode("ascii"),
]


def mail(content):
    return b"From: hanako@example.com\r\nTo: taro@example.com\r\nMIME-Version: 1.0\r\n" + content


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def free_display():
    for number in range(140, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise RuntimeError("no free X display")


def green_in_title(bmp):
    """Pixels of the title's green in the top third of a 24-bit BMP."""
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height = struct.unpack_from("<ii", bmp, 18)
    stride = (width * 3 + 3) & ~3
    count = 0
    for row in range(height * 2 // 3, height):  # bottom-up: the last rows are the top
        line = bmp[offset + row * stride: offset + row * stride + width * 3]
        for x in range(width):
            b, g, r = line[3 * x: 3 * x + 3]
            count += (r, g, b) == GREEN
    return width, height, count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--name", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvex-job-window-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    env.pop("TARVEX_WINDOW", None)
    xvfb = None
    try:
        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                break
            time.sleep(0.1)
        env["DISPLAY"] = ":%d" % display
        subprocess.run([args.wine, "wineboot", "--init"], env=env, capture_output=True, timeout=180)
        for key, value, data in [("HKCU\\Software\\Wine\\X11 Driver", "Managed", "N"),
                                 ("HKCU\\Software\\Wine\\Fonts\\Replacements", "ＭＳ Ｐゴシック", "IPAPGothic"),
                                 ("HKCU\\Software\\Wine\\Fonts\\Replacements", "ＭＳ ゴシック", "IPAGothic")]:
            subprocess.run([args.wine, "reg", "add", key, "/v", value, "/d", data, "/f"], env=env,
                           capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60)

        with MailServers() as servers:
            for content in MAILS:
                servers.deliver(mail(content))
            home = os.path.join(work, "home")
            os.makedirs(home)
            shot = os.path.join(work, "window.bmp")
            run = subprocess.run([args.wine, args.host, windows_path(args.dll), servers.pop, servers.user,
                                  servers.password, windows_path(shot)],
                                 env=dict(env, TARVEX_HOME=windows_path(home)), capture_output=True, timeout=180)
        print(run.stdout.decode("cp932", "replace"))
        if run.returncode != 0:
            print("FAILED: the host ended with %d" % run.returncode)
            return 1
        with open(shot, "rb") as f:
            width, height, green = green_in_title(f.read())
        print("window %dx%d, %d title pixels green" % (width, height, green))
        if width < 300 or height < 150 or green < width * 20:
            print("FAILED: no progress window with its green title in the picture")
            return 1
        keep = os.environ.get("TARVEX_SCREENSHOT_DIR")
        if keep:
            target = os.path.join(keep, args.name)
            subprocess.run(["convert", shot, "-strip", target], check=True, timeout=60)
            print("wrote", target)
        return 0
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
