#!/usr/bin/env python3
"""Runs the game-shaped process with TavrinUI.dll under Wine and drives it from outside.

The host (gamehost/host, a driver DLL of gta_sa.exe) prints its transcript and obeys one command per
line on its standard input. This script starts it in a game folder, passes it those commands, and
can play the pages' part itself: HTTP requests to the bridge on 127.0.0.1:47651 from this side of
Wine. Beside the game it runs the browser side (gamehost/browser/browser-side.js): every browser the
plug-in asks for is a real page in Chromium, loaded from pages/ (the game folder's cef/ is pages/
itself), and the host reports it ready when it has loaded. Page commands (click, type, key, drag,
snapshot, reload, expect page; `screen` also writes a picture) go to the browser side; pictures go
to FOLDER/pictures.

  scenario.py [--build DIR] [--folder DIR [--installed]] [--pages-from DIR] [SCENARIO]

--installed runs in FOLDER as it is (a game folder laid out by hand or from the release archive)
instead of laying it out from the build; --pages-from DIR has the browser side serve DIR as
http://tavrinui instead of pages/.

With a scenario (a name from gamehost/scenarios or a path) it runs the file to the end and exits
with its result. Without one it starts the host, forwards what is typed to it, and leaves the
bridge up until Ctrl-C, which closes the game as the player would.

Scenario lines (everything else is a host command, see gamehost/host/control_channel.cpp, or a
page command, see gamehost/browser/browser-side.js):
  start [SWITCHES...]          start gta_sa.exe (switches before the DLL; --host-* ones after it;
                               --no-pages runs it without the browser side, --pages-from=DIR
                               has http://tavrinui serve DIR of the repo instead of pages/)
  kill-browser-side            the browser side ends at once, as if it crashed
  restart [SWITCHES...]        close the game (quit, exit code 0) and start it again in the folder
  http PATH [-> STATUS [TEXT]] GET PATH; optionally the status and a text the body must contain
  state COND... [within MS]    poll /state until every COND holds: path=json or path!=json
                               (paths like menuGeneration, settings.hud, bindings.5[0])
  remember NAME PATH           keep a value of /state; later lines use it as $NAME
  exits CODE [within MS]       the game ends by itself with this exit code
  seen TEXT                    a transcript line of the game's last run contains TEXT
  note TEXT                    a line in the transcript
"""
import argparse
import http.client
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BRIDGE_HOST, BRIDGE_PORT = "127.0.0.1", 47651
GAME_FILES = ["gta_sa.exe", "gamesim.dll", "TavrinUI.dll", "tavrin_host.dll"]
BROWSER_SIDE = os.path.join(ROOT, "gamehost", "browser", "browser-side.js")
PAGE_VERBS = {"snapshot", "click", "type", "key", "drag", "reload"}
ACK = re.compile(r"^\[\s*\d+\] (done|FAIL) (.*)$")
ERROR = re.compile(r"^\[\s*\d+\] ERROR ")
COMMAND_GRACE_S = 20
EXIT_WAIT_S = 20


class ScenarioFailed(Exception):
    pass


def say(tag, text):
    print(f"[ {tag:5} ] {text}", flush=True)


def bridge_port_taken():
    try:
        with socket.create_connection((BRIDGE_HOST, BRIDGE_PORT), timeout=1):
            return True
    except OSError:
        return False


def wait_for_free_port(timeout_s=60):
    """Another game (or any other program) answering on the bridge's port would take our requests."""
    deadline = time.monotonic() + timeout_s
    if bridge_port_taken():
        say("run", f"127.0.0.1:{BRIDGE_PORT} is taken by another program; waiting up to {timeout_s} s")
    while bridge_port_taken():
        if time.monotonic() > deadline:
            raise ScenarioFailed(f"127.0.0.1:{BRIDGE_PORT} stays taken by another program")
        time.sleep(0.5)


def is_page_command(line):
    words = line.split()
    return bool(words) and (words[0] in PAGE_VERBS or words[:2] == ["expect", "page"])


class BrowserSide:
    """The browser side beside one run of the game: real pages for the host's browsers."""

    def __init__(self, folder, live, pages=None):
        pictures = os.path.join(folder, "pictures")
        command = ["node", BROWSER_SIDE, "--folder", folder, "--pictures", pictures] + (["--live"] if live else [])
        if pages:
            command += ["--pages", os.path.join(ROOT, pages)]
        self.process = subprocess.Popen(command, cwd=ROOT, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.game = None
        self.closing = False
        self.next_id = 1
        self.answers = {}
        self.answered = threading.Condition()
        self.write_lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line.startswith("h "):
                if self.game is not None:
                    self.game.send_side(line[2:])
            elif line.startswith("a "):
                ident, _, rest = line[2:].partition(" ")
                with self.answered:
                    self.answers[ident] = rest
                    self.answered.notify_all()
            else:
                say("pages", line[2:] if line.startswith("s ") else line)
        code = self.process.wait()
        with self.answered:
            self.answered.notify_all()
        if not self.closing:
            say("ERROR", f"the browser side ended (code {code}); the game goes on without real pages")
            if self.game is not None:
                self.game.send_side(f"!browser-side-gone code {code}")

    def _write(self, line):
        with self.write_lock:
            try:
                self.process.stdin.write((line + "\n").encode())
                self.process.stdin.flush()
                return True
            except (BrokenPipeError, OSError, ValueError):
                return False

    def feed(self, line):
        self._write("t " + line)

    def command(self, line, timeout_s):
        """Runs a page command; returns its text, or raises ScenarioFailed."""
        ident = str(self.next_id)
        self.next_id += 1
        if not self._write(f"c {ident} {line}"):
            raise ScenarioFailed(f"the browser side is gone; could not run: {line}")
        deadline = time.monotonic() + timeout_s
        with self.answered:
            while ident not in self.answers:
                if self.process.poll() is not None:
                    raise ScenarioFailed(f"the browser side is gone; could not run: {line}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ScenarioFailed(f"no answer from the browser side within {timeout_s:.0f} s: {line}")
                self.answered.wait(min(left, 0.5))
            answer = self.answers.pop(ident)
        status, _, text = answer.partition(" ")
        if status != "done":
            raise ScenarioFailed(f"{line}: {text}")
        return text

    def kill(self):
        """As if the browser side crashed: it and its Chromium end at once."""
        os.killpg(self.process.pid, signal.SIGKILL)

    def close(self):
        """The game has ended: the browser goes with it."""
        self.closing = True
        with self.write_lock:
            try:
                self.process.stdin.close()
            except OSError:
                pass
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.reader.join(timeout=5)


class Game:
    """One run of gta_sa.exe with the host driver, its transcript and its acknowledgements, and the
    browser side beside it unless the switches say --no-pages."""

    def __init__(self, folder, switches, live=False):
        pages = "--no-pages" not in switches
        served = [s.split("=", 1)[1] for s in switches if s.startswith("--pages-from=")]
        switches = [s for s in switches if s != "--no-pages" and not s.startswith("--pages-from=")]
        before = [s for s in switches if not s.startswith("--host-")]
        after = [s for s in switches if s.startswith("--host-")]
        if pages and not any(s.startswith("--host-ready") for s in after):
            after.append("--host-ready=pages")
        command = ["wine", "gta_sa.exe", *before, "tavrin_host.dll", *after]
        wait_for_free_port()
        self.side = BrowserSide(folder, live, served[-1] if served else None) if pages else None
        say("run", "starting: " + " ".join(command))
        # Its own session: Ctrl-C at the terminal reaches this script only, which then closes the game.
        self.process = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.write_lock = threading.Lock()
        self.acks = queue.Queue()
        self.errors = []
        self.transcript = []
        if self.side is not None:
            self.side.game = self
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            print(line, flush=True)
            self.transcript.append(line)
            if self.side is not None:
                self.side.feed(line)
            ack = ACK.match(line)
            if ack:
                self.acks.put((ack.group(1), ack.group(2)))
            elif ERROR.match(line):
                self.errors.append(line)

    def send(self, line):
        with self.write_lock:
            try:
                self.process.stdin.write((line + "\n").encode())
                self.process.stdin.flush()
            except (BrokenPipeError, OSError, ValueError):
                raise ScenarioFailed(f"the game is gone; could not send: {line}")

    def send_side(self, line):
        """A line of the browser side for the host ("!ready ..."); it is not acknowledged."""
        try:
            self.send(line)
        except ScenarioFailed:
            pass

    def command(self, line, timeout_s):
        self.send(line)
        deadline = time.monotonic() + timeout_s
        while True:
            try:
                status, text = self.acks.get(timeout=0.2)
                if text != line and not text.startswith(line + ": "):
                    continue  # the end of a command typed or sent by someone else
                if status == "FAIL":
                    raise ScenarioFailed("FAIL " + text)
                return
            except queue.Empty:
                if self.process.poll() is not None:
                    raise ScenarioFailed(f"the game ended (code {self.process.returncode}) during: {line}")
                if time.monotonic() > deadline:
                    raise ScenarioFailed(f"no answer from the host within {timeout_s} s: {line}")

    def page(self, line, timeout_s):
        if self.side is None:
            raise ScenarioFailed(f"no browser side in this run (--no-pages): {line}")
        say("pages", self.side.command(line, timeout_s))

    def wait_exit(self, timeout_s):
        try:
            code = self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            say("run", f"the game did not end within {timeout_s} s; killing it")
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            code = None
        self.reader.join(timeout=5)
        if self.side is not None:
            self.side.close()
        return code

    def close(self):
        """Closes the game window (WM_CLOSE) and waits for a clean exit. Returns the exit code."""
        if self.process.poll() is None:
            try:
                self.send("quit")
            except ScenarioFailed:
                pass
        return self.wait_exit(EXIT_WAIT_S)


def prepare_folder(build, folder, clean):
    source = os.path.join(build, "gamehost")
    if clean and os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder, exist_ok=True)
    for name in GAME_FILES:
        path = os.path.join(source, name)
        if not os.path.exists(path):
            sys.exit(f"scenario: {path} is missing; build first (scripts/build.sh)")
        shutil.copy2(path, folder)
    # The game folder's cef/ is the repo's pages/ itself: an edited page shows at its next load.
    pages = os.path.join(folder, "cef")
    if os.path.islink(pages):
        os.unlink(pages)
    elif os.path.isdir(pages):
        shutil.rmtree(pages)
    os.symlink(os.path.join(ROOT, "pages"), pages)


def bridge_get(path, timeout_s=5):
    connection = http.client.HTTPConnection(BRIDGE_HOST, BRIDGE_PORT, timeout=timeout_s)
    try:
        connection.request("GET", path)
        answer = connection.getresponse()
        return answer.status, answer.read().decode("utf-8", "replace")
    finally:
        connection.close()


def lookup(document, path):
    value = document
    for part in re.findall(r"[^.\[\]]+|\[\d+\]", path):
        if part.startswith("["):
            value = value[int(part[1:-1])]
        else:
            value = value[part]
    return value


def parse_conditions(words):
    within_ms, conditions = 3000, []
    i = 0
    while i < len(words):
        if words[i] == "within":
            within_ms = int(words[i + 1])
            i += 2
            continue
        match = re.match(r"^([^!=]+)(!=|=)(.*)$", words[i])
        if not match:
            raise ScenarioFailed(f"not a condition: {words[i]}")
        conditions.append((match.group(1), match.group(2), json.loads(match.group(3))))
        i += 1
    return conditions, within_ms


def check_state(words):
    conditions, within_ms = parse_conditions(words)
    deadline = time.monotonic() + within_ms / 1000
    started = time.monotonic()
    while True:
        try:
            status, body = bridge_get("/state")
            document = json.loads(body) if status == 200 else None
        except (OSError, ValueError):
            document = None
        failing = []
        for path, op, want in conditions:
            try:
                have = lookup(document, path) if document is not None else None
            except (KeyError, IndexError, TypeError):
                have = None
            if (have == want) != (op == "="):
                failing.append(f"{path} is {json.dumps(have)}")
        if not failing:
            say("page", f"/state holds {' '.join(words)} after {int((time.monotonic() - started) * 1000)} ms")
            return
        if time.monotonic() > deadline:
            raise ScenarioFailed(f"/state did not reach {' '.join(words)}: {', '.join(failing)}")
        time.sleep(0.02)


def run_http(words):
    path = words[0]
    status, body = bridge_get(path)
    shown = body if len(body) <= 160 else body[:157] + "..."
    say("page", f"GET {path} -> {status} {shown}")
    if len(words) >= 3 and words[1] == "->":
        if status != int(words[2]):
            raise ScenarioFailed(f"GET {path}: status {status}, expected {words[2]}")
        text = " ".join(words[3:])
        if text and text not in body:
            raise ScenarioFailed(f"GET {path}: the body lacks {text}")


def scenario_path(name):
    if os.path.exists(name):
        return name
    path = os.path.join(ROOT, "gamehost", "scenarios", name + ".scn")
    if not os.path.exists(path):
        sys.exit(f"scenario: no scenario {name} (looked for {path})")
    return path


def run_scenario(path, folder, pages_from=None):
    game = None
    last_run = None
    memory = {}
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    say("run", f"scenario {os.path.basename(path)}")
    try:
        for number, raw in enumerate(lines, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            for name, value in memory.items():
                line = line.replace("$" + name, str(value))
            words = line.split()
            verb = words[0]
            if verb == "note":
                say("-----", line[5:])
            elif verb in ("start", "restart"):
                if game is not None:
                    code = game.close()
                    if code != 0:
                        raise ScenarioFailed(f"line {number}: the game closed with exit code {code}")
                switches = words[1:]
                if pages_from and not any(w.startswith("--pages-from=") for w in switches):
                    switches.append("--pages-from=" + pages_from)
                game = last_run = Game(folder, switches)
            elif verb == "seen":
                text = line[5:]
                if last_run is None or not any(text in seen for seen in last_run.transcript):
                    raise ScenarioFailed(f"line {number}: no transcript line contains {text}")
                say("run", f"seen: {text}")
            elif game is None:
                raise ScenarioFailed(f"line {number}: the scenario must start the game first")
            elif verb == "http":
                run_http(words[1:])
            elif verb == "state":
                check_state(words[1:])
            elif verb == "remember":
                status, body = bridge_get("/state")
                memory[words[1]] = lookup(json.loads(body), words[2])
                say("page", f"remembered {words[1]} = {memory[words[1]]}")
            elif is_page_command(line) or verb == "screen":
                within = re.search(r"\bwithin (\d+)", line)
                limit_s = COMMAND_GRACE_S + (int(within.group(1)) if within else 3000) / 1000
                if verb == "screen":
                    game.command(line, limit_s)
                    if game.side is not None:
                        game.page(line, limit_s)
                else:
                    game.page(line, limit_s)
            elif verb == "kill-browser-side":
                if game.side is None:
                    raise ScenarioFailed(f"line {number}: no browser side in this run")
                game.side.kill()
                say("run", "the browser side was killed")
            elif verb == "exits":
                within_ms = int(words[3]) if len(words) > 3 and words[2] == "within" else 10000
                code = game.wait_exit(within_ms / 1000)
                game = None
                if code != int(words[1]):
                    raise ScenarioFailed(f"line {number}: the game ended with {code}, expected {words[1]}")
                say("run", f"the game ended with exit code {code}")
            else:
                within = re.search(r"\bwithin (\d+)", line)
                wait = re.match(r"^wait (\d+)", line)
                extra_ms = int(within.group(1)) if within else int(wait.group(1)) if wait else 3000
                game.command(line, COMMAND_GRACE_S + extra_ms / 1000)
            if game is not None and game.errors:
                raise ScenarioFailed(game.errors[0])
        if game is not None:
            code = game.close()
            game = None
            if code != 0:
                raise ScenarioFailed(f"the game closed with exit code {code}")
            say("run", "the game closed with exit code 0")
    except ScenarioFailed as failure:
        say("FAIL", str(failure))
        if game is not None:
            game.close()
        return 1
    except (OSError, ValueError, KeyError, IndexError) as problem:
        say("FAIL", f"{type(problem).__name__}: {problem}")
        if game is not None:
            game.close()
        return 1
    say("PASS", f"scenario {os.path.basename(path)}")
    return 0


def run_interactive(folder, switches):
    try:
        game = Game(folder, switches, live=True)
    except ScenarioFailed as failure:
        say("FAIL", str(failure))
        return 1
    say("run", "the bridge is on http://127.0.0.1:47651 - try, from another terminal:")
    for example in ["curl -s http://127.0.0.1:47651/state",
                    "curl -s 'http://127.0.0.1:47651/action?name=enable_esc'",
                    "curl -s 'http://127.0.0.1:47651/setting?name=brightness&value=80'",
                    "curl -s 'http://127.0.0.1:47651/bind?action=1&type=0&key=75'"]:
        say("run", "  " + example)
    say("run", "type host commands here (press ESC, screen, state, announce login, ...); Ctrl-C ends")
    if game.side is not None:
        say("run", f"the real pages: 'screen' writes a picture to {os.path.join(folder, 'pictures')}; "
                   "click pause \"Settings\", type, key, drag, reload pause (after editing pages/)")
    stop = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())

    def run_page_command(line):
        try:
            if line.split()[0] == "screen":
                game.send(line)
            game.page(line, COMMAND_GRACE_S)
        except ScenarioFailed as failure:
            say("FAIL", str(failure))

    def forward():
        for line in sys.stdin:
            if stop.is_set():
                return
            line = line.rstrip("\n")
            try:
                if game.side is not None and (is_page_command(line) or line.strip() == "screen"):
                    threading.Thread(target=run_page_command, args=(line.strip(),), daemon=True).start()
                else:
                    game.send(line)
            except ScenarioFailed:
                return

    if sys.stdin and not sys.stdin.closed:
        threading.Thread(target=forward, daemon=True).start()
    while not stop.is_set() and game.process.poll() is None:
        time.sleep(0.1)
    if game.process.poll() is None:
        say("run", "closing the game")
    code = game.close()
    say("run", f"the game ended with exit code {code}")
    return 0 if code == 0 else 1


def main():
    parser = argparse.ArgumentParser(description="Drive TavrinUI.dll in the game-shaped process.")
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--folder", help="the game folder (default: BUILD/run, or BUILD/scenarios/NAME)")
    parser.add_argument("--installed", action="store_true", help="use the folder as it is, without copying the build into it")
    parser.add_argument("--pages-from", help="what http://tavrinui serves (default: pages/ of the repo)")
    parser.add_argument("scenario", nargs="?")
    parser.add_argument("switches", nargs="*", help="without a scenario: switches of gta_sa.exe")
    args, extra = parser.parse_known_args()
    if args.scenario and not args.scenario.startswith("--"):
        name = os.path.splitext(os.path.basename(args.scenario))[0]
        folder = os.path.abspath(args.folder or os.path.join(args.build, "scenarios", name))
        if not args.installed:
            prepare_folder(args.build, folder, clean=True)
        return run_scenario(scenario_path(args.scenario), folder, args.pages_from and os.path.abspath(args.pages_from))
    folder = os.path.abspath(args.folder or os.path.join(args.build, "run"))
    if not args.installed:
        prepare_folder(args.build, folder, clean=False)
    switches = ([args.scenario] if args.scenario else []) + args.switches + extra
    return run_interactive(folder, switches)


if __name__ == "__main__":
    sys.exit(main())
