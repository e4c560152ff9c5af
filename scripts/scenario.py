#!/usr/bin/env python3
"""Runs the game-shaped process with TavrinUI.dll under Wine and drives it from outside.

The host (gamehost/host, a driver DLL of gta_sa.exe) prints its transcript and obeys one command per
line on its standard input. This script starts it in a game folder, passes it those commands, and
plays the pages' part itself: HTTP requests to the bridge on 127.0.0.1:47651 from this side of Wine.

  scenario.py [--build DIR] [--folder DIR [--installed]] [SCENARIO]

--installed runs in FOLDER as it is (a game folder laid out by hand or from the release archive)
instead of laying it out from the build.

With a scenario (a name from gamehost/scenarios or a path) it runs the file to the end and exits
with its result. Without one it starts the host, forwards what is typed to it, and leaves the
bridge up until Ctrl-C, which closes the game as the player would.

Scenario lines (everything else is a host command, see gamehost/host/control_channel.cpp):
  start [SWITCHES...]          start gta_sa.exe (switches before the DLL; --host-* ones after it)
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
ACK = re.compile(r"^\[\s*\d+\] (done|FAIL) ")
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


class Game:
    """One run of gta_sa.exe with the host driver, its transcript and its acknowledgements."""

    def __init__(self, folder, switches):
        before = [s for s in switches if not s.startswith("--host-")]
        after = [s for s in switches if s.startswith("--host-")]
        command = ["wine", "gta_sa.exe", *before, "tavrin_host.dll", *after]
        wait_for_free_port()
        say("run", "starting: " + " ".join(command))
        # Its own session: Ctrl-C at the terminal reaches this script only, which then closes the game.
        self.process = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.acks = queue.Queue()
        self.errors = []
        self.transcript = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            print(line, flush=True)
            self.transcript.append(line)
            if ACK.match(line):
                self.acks.put(line)
            elif ERROR.match(line):
                self.errors.append(line)

    def send(self, line):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            raise ScenarioFailed(f"the game is gone; could not send: {line}")

    def command(self, line, timeout_s):
        self.send(line)
        deadline = time.monotonic() + timeout_s
        while True:
            try:
                ack = self.acks.get(timeout=0.2)
                if " FAIL " in ack[:16]:
                    raise ScenarioFailed(ack)
                return
            except queue.Empty:
                if self.process.poll() is not None:
                    raise ScenarioFailed(f"the game ended (code {self.process.returncode}) during: {line}")
                if time.monotonic() > deadline:
                    raise ScenarioFailed(f"no answer from the host within {timeout_s} s: {line}")

    def wait_exit(self, timeout_s):
        try:
            code = self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            say("run", f"the game did not end within {timeout_s} s; killing it")
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            return None
        self.reader.join(timeout=5)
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
    pages = os.path.join(folder, "cef")
    if os.path.isdir(pages):
        shutil.rmtree(pages)
    shutil.copytree(os.path.join(source, "cef"), pages)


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


def run_scenario(path, folder):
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
                game = last_run = Game(folder, words[1:])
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
        game = Game(folder, switches)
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
    stop = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())

    def forward():
        for line in sys.stdin:
            if stop.is_set():
                return
            try:
                game.send(line.rstrip("\n"))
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
    parser.add_argument("scenario", nargs="?")
    parser.add_argument("switches", nargs="*", help="without a scenario: switches of gta_sa.exe")
    args, extra = parser.parse_known_args()
    if args.scenario and not args.scenario.startswith("--"):
        name = os.path.splitext(os.path.basename(args.scenario))[0]
        folder = os.path.abspath(args.folder or os.path.join(args.build, "scenarios", name))
        if not args.installed:
            prepare_folder(args.build, folder, clean=True)
        return run_scenario(scenario_path(args.scenario), folder)
    folder = os.path.abspath(args.folder or os.path.join(args.build, "run"))
    if not args.installed:
        prepare_folder(args.build, folder, clean=False)
    switches = ([args.scenario] if args.scenario else []) + args.switches + extra
    return run_interactive(folder, switches)


if __name__ == "__main__":
    sys.exit(main())
