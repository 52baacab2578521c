#!/usr/bin/env python3
"""Transfers through the exports against curl on the same bytes, in one run.

    bench/transfers.py BUILD_DIR [--runs N] [--send-mb N] [--recv-mb N,N] [--json FILE]

Every case runs bench_transfer_host (a host linked to libtarvex.so that makes
one job through the exported functions, in a process of its own) and curl,
both started directly (no shell), interleaved for N rounds (the order swaps
every round). Each side's time is its process's wall time, start-up
included, and its peak memory its ru_maxrss, both taken by
bench_run_measured, a small C launcher (fork, execv, wait4). From the
host's time the time it spent in nanosleep is taken off: that is the
library's closing pause (TARVEX_WINDOW=none: no window; the pause sleeps in
100 ms steps), which still runs, and nothing else of a job sleeps.

Cases:
  send-file   SendSMTPMailFile of a file of random bytes to bench_smtp_sink
              (a C server that only counts) / curl -T of the message text
              the library sent (saved by the sink on a warm-up run).
  send-mail   ConnectSmtpServer + SendSmtpMail with the file attached +
              DisConnectSmtpServer / curl -T of that message text.
  recv-file   ConnectPopServer + RecvPopMailFile(1) (parse, decode, store
              the .eml and the attachment) + DisConnectPopServer against a
              private Dovecot / curl pop3://.../1 -o FILE (raw retrieve).
  recv-mail   the same with RecvPopMail(1) of a text mail (ISO-2022-JP,
              converted to Shift_JIS) / curl pop3://.../1 -o /dev/null.
  send-big    SendSMTPMailFile of a sparse file of --big-mb (1 GB) to the sink,
              once: its time and peak memory (no peer; the file is read and
              sent in pieces, so the memory must not grow with it).
  silent      ConnectPopServer to a server that accepts the connection and
              never says a word (the 20 s greeting wait, then the failure's
              pause): the host's CPU time over the wall time of the wait.

With --baseline-library-dir the same host also runs every case on an older
libtarvex.so in the same rounds (the three sides rotate), and each case
reports this build's time over the older one's as well: a change that
should not slow anything down is checked against the binary it replaces.

Ratio = Tarvex time / curl time of the same round (below 1: faster);
min/median/max over the rounds. The results go to --json for bench/chart.py.
"""
import argparse
import json
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CURL = shutil.which("curl") or "/usr/bin/curl"


MEASURE = None  # bench_run_measured, set in main
LAST_CPU = [0.0]  # the CPU time of the last program run


def run(argv, env=None):
    """Runs argv (a list, no shell) under bench_run_measured; returns (wall seconds, peak RSS bytes, output)."""
    proc = subprocess.run([MEASURE] + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = proc.stdout.decode(errors="replace").splitlines()
    if proc.returncode != 0 or not lines or not lines[-1].startswith("MEASURED "):
        raise RuntimeError(f"{argv[0]} could not be measured: {proc.stdout[-300:]!r} {proc.stderr[-300:]!r}")
    _, seconds, rss, code, cpu = lines[-1].split()
    LAST_CPU[0] = float(cpu)
    if int(code) != 0:
        raise RuntimeError(f"{argv[0]} exited {code}: {lines[-3:]!r} {proc.stderr[-300:]!r}")
    return float(seconds), int(rss), "\n".join(lines[:-1])


class Sink:
    def __init__(self, exe, save_path=None):
        argv = [exe, "--save", save_path] if save_path else [exe]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "PORT":
            raise RuntimeError("the SMTP sink did not start")
        self.port = int(line[1])

    def message_bytes(self):
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "MESSAGE":
            raise RuntimeError(f"the sink reported {line!r}")
        return int(line[1])

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Dovecot:
    def __init__(self, folder):
        self.folder = folder
        script = os.path.join(ROOT, "scripts", "dovecot-test-server")
        out = subprocess.run([script, "start", folder], check=True, capture_output=True, text=True).stdout
        self.port = int(out.split()[0])
        self.script = script

    def add_mailbox(self, user, password, message):
        subprocess.run([self.script, "adduser", self.folder, user, password], check=True)
        maildir = os.path.join(self.folder, "mail", user, "Maildir", "cur")
        path = os.path.join(maildir, f"1000000000.M1P1.bench,S={len(message)}:2,")
        with open(path, "wb") as f:
            f.write(message)
        if os.getuid() == 0:
            shutil.chown(path, "nobody", "nogroup")

    def stop(self):
        subprocess.run([self.script, "stop", self.folder], check=False)


def random_file(path, megabytes, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        f.write(rng.randbytes(megabytes * 1000 * 1000))


def text_mail(megabytes):
    """A single-part ISO-2022-JP text mail of about 'megabytes' MB of body."""
    rng = random.Random(7)
    kana = [chr(c) for c in range(0x3042, 0x3093)] + [chr(c) for c in range(0x30A2, 0x30F3)]
    kanji = "日本語電子郵便送受信試験東京大阪名古屋札幌福岡時間曜日年月"
    lines = []
    size = 0
    while size < megabytes * 1000 * 1000:
        n = rng.randrange(10, 34)
        line = "".join(rng.choice(kana) if rng.random() < 0.7 else rng.choice(kanji) for _ in range(n))
        if rng.random() < 0.3:
            line += " ASCII text 123"
        if rng.random() < 0.02:
            line = "." + line
        encoded = line.encode("iso2022_jp") + b"\r\n"
        lines.append(encoded)
        size += len(encoded)
    body = b"".join(lines)
    header = (b"From: bench@example.com\r\nTo: alice@example.com\r\nSubject: text\r\n"
              b"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
              b"Content-Transfer-Encoding: 7bit\r\n\r\n")
    return header + body


def summary(name, peer, sizes, tarvex, curl, size_label, size_bytes):
    ratios = [t / c for t, c in zip(tarvex["time"], curl["time"])]
    return {
        "case": name,
        "peer": peer,
        "size": size_label,
        "size_bytes": size_bytes,
        "runs": len(ratios),
        "tarvex_median_s": statistics.median(tarvex["time"]),
        "curl_median_s": statistics.median(curl["time"]),
        "ratio_min": min(ratios),
        "ratio_median": statistics.median(ratios),
        "ratio_max": max(ratios),
        "tarvex_peak_rss": max(tarvex["rss"]),
        "curl_peak_rss": max(curl["rss"]),
        "tarvex_slept_s": statistics.median(tarvex["slept"]),
        **sizes,
        **baseline_summary(tarvex),
    }


def baseline_summary(tarvex):
    """This build's time over the older library's, round by round."""
    baseline = tarvex.get("baseline")
    if not baseline:
        return {}
    ratios = [t / b for t, b in zip(tarvex["time"], baseline["time"])]
    return {
        "baseline_median_s": statistics.median(baseline["time"]),
        "baseline_peak_rss": max(baseline["rss"]),
        "vs_baseline_min": min(ratios),
        "vs_baseline_median": statistics.median(ratios),
        "vs_baseline_max": max(ratios),
        "vs_baseline_of_medians": statistics.median(tarvex["time"]) / statistics.median(baseline["time"]),
    }


def interleave(runs, tarvex_argv, curl_argv, env, check=None, baseline_env=None):
    """Runs both sides (and, with baseline_env, the same host on an older
    library) in rotating order, so that none of them always goes first."""
    tarvex = {"time": [], "rss": [], "slept": []}
    curl = {"time": [], "rss": []}
    baseline = {"time": [], "rss": [], "slept": []}
    sides = ["t", "c"] + (["b"] if baseline_env is not None else [])
    for i in range(runs):
        order = sides[i % len(sides):] + sides[:i % len(sides)]
        if i % 2 == 1:
            order.reverse()
        for side in order:
            if side in ("t", "b"):
                record = tarvex if side == "t" else baseline
                wall, rss, out = run(tarvex_argv, env=env if side == "t" else baseline_env)
                fields = out.split()
                slept = float(fields[fields.index("SLEPT") + 1])
                record["time"].append(wall - slept)
                record["rss"].append(rss)
                record["slept"].append(slept)
                if check:
                    check("tarvex" if side == "t" else "baseline", out)
            else:
                wall, rss, out = run(curl_argv)
                curl["time"].append(wall)
                curl["rss"].append(rss)
                if check:
                    check("curl", out)
    if baseline_env is not None:
        tarvex["baseline"] = baseline
    return tarvex, curl


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--send-mb", type=int, default=20)
    parser.add_argument("--recv-mb", default="20,100")
    parser.add_argument("--text-mb", type=int, default=20)
    parser.add_argument("--big-mb", type=int, default=1024)
    parser.add_argument("--cases", default="send-file,send-mail,send-big,recv-file,recv-mail,silent")
    parser.add_argument("--json")
    parser.add_argument("--library-dir", help="load libtarvex.so from here instead (an older build, for before/after)")
    parser.add_argument("--baseline-library-dir",
                        help="also run every case on the libtarvex.so in this folder (an older build), interleaved "
                             "in the same rounds, and report this build's time over that one's")
    args = parser.parse_args()
    global MEASURE
    MEASURE = os.path.join(args.build, "bench", "bench_run_measured")
    host = os.path.join(args.build, "bench", "bench_transfer_host")
    sink_exe = os.path.join(args.build, "bench", "bench_smtp_sink")
    cases = args.cases.split(",")
    work = tempfile.mkdtemp(prefix="tarvex-transfers-")
    os.chmod(work, 0o755)  # Dovecot's mail processes run as another user
    env = dict(os.environ, TARVEX_WINDOW="none", TARVEX_HOME=os.path.join(work, "home"))
    os.makedirs(env["TARVEX_HOME"])
    if args.library_dir:
        env["LD_LIBRARY_PATH"] = args.library_dir
    baseline_env = None
    if args.baseline_library_dir:
        baseline_env = dict(env, LD_LIBRARY_PATH=os.path.abspath(args.baseline_library_dir))
    results = []
    try:
        for mode in ("send-file", "send-mail"):
            if mode not in cases:
                continue
            data = os.path.join(work, f"{mode}.bin")
            random_file(data, args.send_mb, 1)
            saved = os.path.join(work, f"{mode}.eml")
            sink = Sink(sink_exe, saved)
            try:
                address = f"127.0.0.1:{sink.port}"
                tarvex_argv = [host, mode, address, data]
                run(tarvex_argv, env=env)  # warm-up; the sink keeps the text
                wire = sink.message_bytes()
                curl_argv = [CURL, "-s", f"smtp://127.0.0.1:{sink.port}", "--mail-from", "bench@example.com",
                             "--mail-rcpt", "sink@example.com", "-T", saved]
                run(curl_argv)
                if sink.message_bytes() != wire:
                    raise RuntimeError("curl and Tarvex sent texts of different sizes")

                def check(side, out, sink=sink, wire=wire):
                    # The Message-ID and the Date of each mail may differ in
                    # length by a few bytes; a text cut short or sent twice not.
                    got = sink.message_bytes()
                    if abs(got - wire) > 64:
                        raise RuntimeError(f"{side} sent {got} bytes, not {wire}")

                tarvex, curl = interleave(args.runs, tarvex_argv, curl_argv, env, check, baseline_env)
            finally:
                sink.stop()
            file_bytes = os.path.getsize(data)
            results.append(summary(mode, "curl -T to the C sink", {"file_bytes": file_bytes, "wire_bytes": wire},
                                   tarvex, curl, f"{args.send_mb} MB file", file_bytes))
            print_result(results[-1])
        if "send-big" in cases:
            results.append(send_big(host, sink_exe, work, args.big_mb, env))
        recv_sizes = [int(s) for s in args.recv_mb.split(",") if s]
        if "recv-file" in cases or "recv-mail" in cases:
            dovecot = Dovecot(os.path.join(work, "dovecot"))
            try:
                jobs = []
                if "recv-file" in cases:
                    for mb in recv_sizes:
                        # The message: what SendSMTPMailFile sends for such a file.
                        data = os.path.join(work, f"recv{mb}.bin")
                        random_file(data, mb, mb)
                        saved = os.path.join(work, f"recv{mb}.eml")
                        sink = Sink(sink_exe, saved)
                        try:
                            run([host, "send-file", f"127.0.0.1:{sink.port}", data], env=env)
                            sink.message_bytes()
                        finally:
                            sink.stop()
                        os.remove(data)
                        with open(saved, "rb") as f:
                            message = f.read()
                        user = f"file{mb}"
                        dovecot.add_mailbox(user, "secret", message)
                        jobs.append(("recv-file", user, len(message), f"{mb} MB attachment",
                                     os.path.join(work, "curl.out")))
                if "recv-mail" in cases:
                    message = text_mail(args.text_mb)
                    dovecot.add_mailbox("text", "secret", message)
                    jobs.append(("recv-mail", "text", len(message), f"{args.text_mb} MB text", os.devnull))
                for mode, user, size, label, curl_out in jobs:
                    address = f"127.0.0.1:{dovecot.port}"
                    tarvex_argv = [host, mode, address, user, "secret"]
                    curl_argv = [CURL, "-s", "-o", curl_out, f"pop3://{user}:secret@127.0.0.1:{dovecot.port}/1"]
                    run(curl_argv)  # warm Dovecot's index and the page cache
                    run(tarvex_argv, env=env)
                    tarvex, curl = interleave(args.runs, tarvex_argv, curl_argv, env, None, baseline_env)
                    results.append(summary(mode, "curl pop3:// from Dovecot", {"message_bytes": size},
                                           tarvex, curl, label, size))
                    print_result(results[-1])
            finally:
                dovecot.stop()
        if "silent" in cases:
            results.append(silent_wait(host, env))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"transfers": [r for r in results if r["case"] not in ("silent", "send-big")],
                       "waits": [r for r in results if r["case"] == "silent"],
                       "memory": [r for r in results if r["case"] == "send-big"]}, f, indent=1)


def send_big(host, sink_exe, work, megabytes, env):
    data = os.path.join(work, "send-big.bin")
    with open(data, "wb") as f:
        f.truncate(megabytes * 1024 * 1024)  # sparse: no disk, and read at memory speed
    sink = Sink(sink_exe)
    try:
        wall, rss, out = run([host, "send-file", f"127.0.0.1:{sink.port}", data], env=env)
        wire = sink.message_bytes()
    finally:
        sink.stop()
        os.remove(data)
    fields = out.split()
    seconds = wall - float(fields[fields.index("SLEPT") + 1])
    size = megabytes * 1024 * 1024
    result = {"case": "send-big", "size_bytes": size, "wire_bytes": wire, "tarvex_s": seconds, "tarvex_peak_rss": rss}
    print(f"send-big   {megabytes} MB sparse file  Tarvex {seconds:.2f} s  peak RSS {rss / 1024 / 1024:.0f} MiB "
          f"({wire} bytes of text)", flush=True)
    return result


def silent_wait(host, env):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)  # the kernel completes the connection; nobody ever answers
    try:
        wall, _, out = run([host, "connect-pop", f"127.0.0.1:{listener.getsockname()[1]}", "u", "p"], env=env)
        cpu = LAST_CPU[0]
    finally:
        listener.close()
    fields = out.split()
    slept = float(fields[fields.index("SLEPT") + 1])
    waited = wall - slept
    result = {"case": "silent", "wait_s": waited, "cpu_s": cpu, "cpu_share": cpu / waited}
    print(f"silent     a server that never answers: waited {waited:.2f} s (pause of {slept:.2f} s not counted), "
          f"CPU {cpu * 1000:.1f} ms = {100 * cpu / waited:.3f} % (start-up and pause included)", flush=True)
    return result


def print_result(r):
    mib = 1024 * 1024
    print(f"{r['case']:10} {r['size']:18} Tarvex {r['tarvex_median_s']:.3f} s  curl {r['curl_median_s']:.3f} s  "
          f"ratio {r['ratio_min']:.2f}/{r['ratio_median']:.2f}/{r['ratio_max']:.2f} (min/median/max of {r['runs']})  "
          f"peak RSS Tarvex {r['tarvex_peak_rss'] / mib:.0f} MiB = {r['tarvex_peak_rss'] / r['size_bytes']:.2f}x, "
          f"curl {r['curl_peak_rss'] / mib:.0f} MiB  (pause taken off: {r['tarvex_slept_s']:.2f} s)", flush=True)
    if "baseline_median_s" in r:
        print(f"{'':10} {'':18} older library {r['baseline_median_s']:.3f} s: this one over it "
              f"{r['vs_baseline_min']:.2f}/{r['vs_baseline_median']:.2f}/{r['vs_baseline_max']:.2f} "
              f"(min/median/max), medians {r['vs_baseline_of_medians']:.3f}, "
              f"peak RSS {r['baseline_peak_rss'] / mib:.0f} MiB", flush=True)


if __name__ == "__main__":
    sys.exit(main())
