#!/usr/bin/env python3
"""Checks that every #include of our sources respects the layers and the links.

The build writes the target graph (kw-targets.json: each target of ours, the
folder whose headers it publishes, the sources it compiles and the targets it
links). This check reads that graph and every #include of every source and
header under the layer folders, and refuses:

- an include that goes up the layer list (a lower layer using a higher one);
- an include of a target that the including target does not link itself:
  a header seen only through the public links of what it links compiles
  today and breaks the day that link turns private, so every target links
  what it includes;
- a link to a target of a higher layer, a link cycle, and a link from one of
  the stand-alone deliverables to anything of ours;
- a source file that no target compiles or two targets compile, and a quoted
  include that names no file of ours;
- with --build, a published include root (build/include/<target>) that
  shows a file of another target, as a folder nested in the target's own
  would if it were published whole.

A build configured without the benchmarks says so in the graph
("benchmarks": false); no target then compiles bench/, so its files are not
checked at all rather than each reported as a file of no target.

The include paths of the build already make most of these fail to compile;
this check also catches what compiles by accident (a header that is only
included, a file in no target) and says which rule was broken.

Usage: depcheck.py --source ROOT --graph GRAPH.json [--build BUILD]
"""

import argparse
import json
import os
import re
import sys

# Bottom to top. A target may use its own layer and the ones below it. A
# folder belongs to the layer of its longest listed prefix: app/ holds the
# Qt-free model layer (the surface's rules, the stage, the shell's rules),
# ui/ the widgets over it, and app/kelwick the program's composition above
# the widgets.
LAYERS = [
    ("platform",),
    ("support",),
    ("services",),
    ("character",),
    ("backend",),
    ("store",),
    ("features",),
    ("selfcheck",),
    ("app",),
    ("ui",),
    ("app/kelwick",),
    ("tests", "bench", "tools"),
]

# Deliverables that use nothing else of the project; the layers above may
# still use them (tests link them, programs run them).
STANDALONE = ("guardian", "g2p")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
HEADER_SUFFIXES = (".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def _layer(folder):
    """The rank and the entry of the layer a folder belongs to, or None."""
    best = None
    for rank, names in enumerate(LAYERS):
        for name in names:
            if folder == name or folder.startswith(name + "/"):
                if best is None or len(name) > len(best[2]):
                    best = (rank, names, name)
    return best


def layer_name(folder):
    top = folder.split("/", 1)[0]
    if top in STANDALONE:
        return top
    found = _layer(folder)
    return "/".join(found[1]) if found else None


def layer_rank(folder):
    top = folder.split("/", 1)[0]
    if top in STANDALONE:
        return -1
    found = _layer(folder)
    return found[0] if found else None


class Checker:
    def __init__(self, source, graph, build=None):
        self.source = os.path.realpath(source)
        self.build = os.path.realpath(build) if build else None
        self.targets = {t["name"]: t for t in graph["targets"]}
        # A graph written before the flag existed had every folder built.
        self.benchmarks = graph.get("benchmarks", True)
        self.problems = []

    def problem(self, where, message):
        self.problems.append(f"{where}: {message}")

    # The targets whose headers a target sees: itself and, through each link,
    # the linked target and what that one links publicly.
    def visible(self, name):
        seen = {name}
        target = self.targets[name]
        pending = [d for d in target["public"] + target["private"] if d in self.targets]
        while pending:
            dep = pending.pop()
            if dep in seen:
                continue
            seen.add(dep)
            pending.extend(d for d in self.targets[dep]["public"] if d in self.targets)
        return seen

    def check_links(self):
        for name, target in self.targets.items():
            rank = layer_rank(target["folder"])
            if rank is None:
                self.problem(target["folder"], f"target {name} is in a folder of no layer")
                continue
            for dep in target["public"] + target["private"]:
                if dep not in self.targets:
                    continue
                dep_folder = self.targets[dep]["folder"]
                if rank == -1:
                    self.problem(target["folder"], f"{name} is a stand-alone deliverable and links {dep}")
                    continue
                dep_rank = layer_rank(dep_folder)
                if dep_rank is not None and dep_rank > rank:
                    self.problem(
                        target["folder"],
                        f"{name} ({layer_name(target['folder'])}) links {dep} "
                        f"from the higher layer {layer_name(dep_folder)}",
                    )
        self.check_cycles()

    def check_cycles(self):
        state = {}

        def visit(name, path):
            state[name] = "open"
            target = self.targets[name]
            for dep in target["public"] + target["private"]:
                if dep not in self.targets:
                    continue
                if state.get(dep) == "open":
                    cycle = path[path.index(dep):] + [dep]
                    self.problem(target["folder"], "link cycle: " + " -> ".join(cycle))
                elif dep not in state:
                    visit(dep, path + [dep])
            state[name] = "done"

        for name in sorted(self.targets):
            if name not in state:
                visit(name, [name])

    # The targets a target links itself, and itself.
    def direct(self, name):
        target = self.targets[name]
        return {name} | {d for d in target["public"] + target["private"] if d in self.targets}

    def code_files(self):
        tops = {n.split("/", 1)[0] for names in LAYERS for n in names} | set(STANDALONE)
        if not self.benchmarks:
            tops.discard("bench")
        for top in sorted(os.listdir(self.source)):
            if top not in tops or not os.path.isdir(os.path.join(self.source, top)):
                continue
            for folder, dirs, files in os.walk(os.path.join(self.source, top)):
                dirs[:] = sorted(d for d in dirs if not d.startswith("."))
                for f in sorted(files):
                    if f.endswith(SOURCE_SUFFIXES):
                        yield os.path.relpath(os.path.join(folder, f), self.source)

    def owners(self):
        compiled = {}
        for name, target in self.targets.items():
            for source in target["sources"]:
                compiled.setdefault(source, []).append(name)
        published = {}
        for name, target in self.targets.items():
            if target["publishesFolder"]:
                published.setdefault(target["folder"], []).append(name)

        owners = {}
        for path in self.code_files():
            if path in compiled:
                if len(compiled[path]) > 1:
                    self.problem(path, "compiled by more than one target: " + ", ".join(sorted(compiled[path])))
                owners[path] = set(compiled[path])
                continue
            folder = os.path.dirname(path)
            while folder and folder not in published:
                folder = os.path.dirname(folder)
            if path.endswith((".cpp", ".cc", ".c")) or not folder:
                self.problem(path, "no target compiles or publishes this file")
                continue
            owners[path] = set(published[folder])
        return owners

    def resolve(self, path, bracket, included):
        candidates = []
        if bracket == '"':
            candidates.append(os.path.normpath(os.path.join(os.path.dirname(path), included)))
        candidates.append(os.path.normpath(included))
        for candidate in candidates:
            if not candidate.startswith("..") and os.path.isfile(os.path.join(self.source, candidate)):
                return candidate
        return None

    def check_includes(self):
        owners = self.owners()
        visible = {name: self.visible(name) for name in self.targets}
        direct = {name: self.direct(name) for name in self.targets}
        for path in sorted(owners):
            with open(os.path.join(self.source, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, included = match.groups()
                where = f"{path}:{number}"
                resolved = self.resolve(path, bracket, included)
                if resolved is None:
                    inside = not os.path.normpath(included).startswith("..")
                    generated = self.build and inside and os.path.isfile(os.path.join(self.build, included))
                    if bracket == '"' and not generated:
                        self.problem(where, f'"{included}" is no file of ours (includes are written from the project root)')
                    continue
                if resolved not in owners:
                    continue  # reported as a file of no target
                self.check_one(where, path, resolved, owners, visible, direct)
        self.check_published_roots(owners)

    def check_one(self, where, path, included, owners, visible, direct):
        users = owners[path]
        providers = owners[included]
        for user in sorted(users):
            if providers & direct[user]:
                continue
            user_folder = self.targets[user]["folder"]
            user_rank = layer_rank(user_folder)
            provider_ranks = [layer_rank(self.targets[p]["folder"]) for p in providers]
            provider = sorted(providers)[0]
            provider_layer = layer_name(self.targets[provider]["folder"])
            if user_rank == -1:
                self.problem(where, f"{included}: {user} is a stand-alone deliverable and may not use {provider}")
            elif user_rank is not None and all(r is not None and r > user_rank for r in provider_ranks):
                self.problem(
                    where,
                    f"{included} goes up the layers: {user} ({layer_name(user_folder)}) "
                    f"may not use {provider} ({provider_layer})",
                )
            elif providers & visible[user]:
                self.problem(
                    where,
                    f"{included} belongs to {provider}, which {user} sees only through the public "
                    f"links of what it links: link {provider} directly",
                )
            else:
                self.problem(where, f"{included} belongs to {provider}, which {user} does not link")

    # Each published include root shows the target's own files and nothing
    # else: a folder of another target nested in the target's folder stays
    # out of it, or linking the outer target would compile includes of the
    # inner one.
    def check_published_roots(self, owners):
        if not self.build:
            return
        for name in sorted(self.targets):
            root = os.path.join(self.build, "include", name)
            if not self.targets[name]["publishesFolder"] or not os.path.isdir(root):
                continue
            for folder, dirs, files in os.walk(root, followlinks=True):
                dirs.sort()
                for f in sorted(files):
                    if not f.endswith(HEADER_SUFFIXES):
                        continue
                    shown = os.path.join(folder, f)
                    real = os.path.realpath(shown)
                    if os.path.commonpath([real, self.source]) != self.source:
                        continue
                    path = os.path.relpath(real, self.source)
                    if path in owners and name not in owners[path]:
                        self.problem(
                            os.path.relpath(shown, self.build),
                            f"the include root of {name} shows {path}, which belongs to "
                            + ", ".join(sorted(owners[path])),
                        )

    def run(self):
        self.check_links()
        self.check_includes()
        return self.problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--graph", required=True, help="the target graph the build wrote (kw-targets.json)")
    parser.add_argument("--build", help="the build folder, where generated headers live")
    args = parser.parse_args(argv)
    with open(args.graph, encoding="utf-8") as f:
        graph = json.load(f)
    problems = Checker(args.source, graph, args.build).run()
    for p in problems:
        print(p)
    if problems:
        print(f"depcheck: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"depcheck: {len(graph['targets'])} targets, no problems")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
