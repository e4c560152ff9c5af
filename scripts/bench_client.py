#!/usr/bin/env python3
"""Sequential GET /state round trips against 127.0.0.1:47651; prints median and p99 in ms as JSON."""
import json
import socket
import sys
import time

REQUEST = b"GET /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n\r\n"


def round_trip():
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", 47651), timeout=5) as s:
        s.sendall(REQUEST)
        s.shutdown(socket.SHUT_WR)
        while s.recv(65536):
            pass
    return (time.perf_counter() - start) * 1000.0


def wait_ready(limit_s=60):
    end = time.time() + limit_s
    while time.time() < end:
        try:
            round_trip()
            return True
        except OSError:
            time.sleep(0.2)
    return False


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    if not wait_ready():
        print(json.dumps({"error": "server did not answer"}))
        return 1
    for _ in range(20):
        round_trip()
    times = sorted(round_trip() for _ in range(count))
    print(json.dumps({"count": count, "median_ms": times[len(times) // 2],
                      "p99_ms": times[min(len(times) - 1, int(len(times) * 0.99))]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
