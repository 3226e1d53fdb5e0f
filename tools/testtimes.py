#!/usr/bin/env python3
"""Prints the cost of a test run: its phases' wall time, the slowest tests,
and a last line of passed and failed counts that any CI log reader finds."""
import argparse
import sys
import xml.etree.ElementTree as ElementTree


def minutes(seconds):
    return f"{seconds // 60} min {seconds % 60:02d} s"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("junit")
    parser.add_argument("--setup-and-build", type=int, default=0)
    parser.add_argument("--tests", type=int, default=0)
    parser.add_argument("--slowest", type=int, default=10)
    options = parser.parse_args()
    try:
        cases = ElementTree.parse(options.junit).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"test: no test report ({error})", file=sys.stderr)
        return 1
    times, passed, failed, skipped = [], 0, 0, 0
    for case in cases:
        status = case.get("status", "run")
        if status == "notrun" or case.find("skipped") is not None:
            skipped += 1
        elif status == "fail" or case.find("failure") is not None:
            failed += 1
        else:
            passed += 1
        times.append((float(case.get("time", "0")), case.get("name", "?")))
    times.sort(reverse=True)
    print()
    print(f"test: setup and build {minutes(options.setup_and_build)}, "
          f"tests {minutes(options.tests)}, "
          f"in all {minutes(options.setup_and_build + options.tests)}")
    if times:
        print(f"test: the {min(options.slowest, len(times))} slowest tests")
        for seconds, name in times[:options.slowest]:
            print(f"  {seconds:7.2f} s  {name}")
    line = f"tests: {passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
