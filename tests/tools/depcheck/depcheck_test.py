#!/usr/bin/env python3
"""The dependency check on small trees: one that keeps the rules, and one
deliberate break of each rule."""

import copy
import importlib.util
import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "..", "tools", "depcheck", "depcheck.py")
loader = importlib.util.spec_from_file_location("depcheck", CHECKER)
depcheck = importlib.util.module_from_spec(loader)
loader.loader.exec_module(depcheck)

# A support library with a library of its own nested in its folder, an
# unrelated support library, a character library on top of the first, the
# character library's tests, and the three upper layers: an app model, a
# widget over it and the program's composition over the widget.
BASE_FILES = {
    "support/low/inner/Inner.h": "#pragma once\n",
    "support/low/inner/Inner.cpp": '#include "support/low/inner/Inner.h"\n',
    "app/model/Model.h": '#pragma once\n#include "support/low/Low.h"\n',
    "app/model/Model.cpp": '#include "app/model/Model.h"\n',
    "ui/widget/Widget.h": '#pragma once\n#include "app/model/Model.h"\n',
    "ui/widget/Widget.cpp": '#include "ui/widget/Widget.h"\n',
    "app/kelwick/Program.cpp": '#include "ui/widget/Widget.h"\n#include "app/model/Model.h"\n',
    "support/low/Low.h": "#pragma once\n#include <string>\n",
    "support/low/Low.cpp": '#include "support/low/Low.h"\n',
    "support/side/Side.h": "#pragma once\n",
    "support/side/Side.cpp": '#include "support/side/Side.h"\n',
    "character/high/High.h": '#pragma once\n#include "support/low/Low.h"\n',
    "character/high/High.cpp": '#include "character/high/High.h"\n',
    "tests/high/HighTest.cpp": '#include "character/high/High.h"\n#include "support/low/Low.h"\n',
}


def target(name, kind, folder, sources, public=(), private=()):
    return {
        "name": name,
        "kind": kind,
        "folder": folder,
        "publishesFolder": True,
        "sources": list(sources),
        "public": list(public),
        "private": list(private),
    }


BASE_GRAPH = {
    "targets": [
        target("kw_low", "library", "support/low", ["support/low/Low.cpp"]),
        target("kw_side", "library", "support/side", ["support/side/Side.cpp"]),
        target("kw_high", "library", "character/high", ["character/high/High.cpp"], public=["kw_low"]),
        target("kw_inner", "library", "support/low/inner", ["support/low/inner/Inner.cpp"]),
        target("kw_high_tests", "test", "tests/high", ["tests/high/HighTest.cpp"], private=["kw_high", "kw_low"]),
        target("kw_model", "library", "app/model", ["app/model/Model.cpp"], public=["kw_low"]),
        target("kw_widget", "library", "ui/widget", ["ui/widget/Widget.cpp"], public=["kw_model"]),
        target("kw_program", "executable", "app/kelwick", ["app/kelwick/Program.cpp"], private=["kw_widget", "kw_model"]),
    ]
}


def find(graph, name):
    return next(t for t in graph["targets"] if t["name"] == name)


def append(files, path, line):
    files[path] = files[path] + line + "\n"


def upward_include(files, graph):
    append(files, "support/low/Low.cpp", '#include "character/high/High.h"')


def upward_include_in_a_header_no_source_compiles(files, graph):
    append(files, "support/low/Low.h", '#include "character/high/High.h"')


def include_of_an_unlinked_target(files, graph):
    append(files, "character/high/High.cpp", '#include "support/side/Side.h"')


def include_through_a_private_link(files, graph):
    high = find(graph, "kw_high")
    high["private"], high["public"] = high["public"], []
    tests = find(graph, "kw_high_tests")
    tests["private"].remove("kw_low")


def include_seen_only_through_a_public_link(files, graph):
    find(graph, "kw_high_tests")["private"].remove("kw_low")


def include_of_a_nested_target_through_the_outer_one(files, graph):
    append(files, "character/high/High.cpp", '#include "support/low/inner/Inner.h"')


def app_model_including_a_widget(files, graph):
    append(files, "app/model/Model.cpp", '#include "ui/widget/Widget.h"')


def app_model_linking_a_widget(files, graph):
    find(graph, "kw_model")["private"].append("kw_widget")


def widget_including_the_composition(files, graph):
    files["app/kelwick/Program.h"] = "#pragma once\n"
    append(files, "ui/widget/Widget.cpp", '#include "app/kelwick/Program.h"')


def upward_link(files, graph):
    find(graph, "kw_low")["public"].append("kw_high")


def link_cycle_within_a_layer(files, graph):
    find(graph, "kw_low")["public"].append("kw_side")
    find(graph, "kw_side")["public"].append("kw_low")


def source_of_no_target(files, graph):
    files["support/low/Extra.cpp"] = '#include "support/low/Low.h"\n'


def source_of_two_targets(files, graph):
    find(graph, "kw_side")["sources"].append("support/low/Low.cpp")


def include_of_no_file(files, graph):
    append(files, "character/high/High.cpp", '#include "support/low/Gone.h"')


def include_relative_to_the_project_folder(files, graph):
    append(files, "character/high/High.cpp", '#include "../support/low/Low.h"')


def standalone_using_the_project(files, graph):
    files["guardian/main.cpp"] = '#include "support/low/Low.h"\n'
    graph["targets"].append(target("guardian", "executable", "guardian", ["guardian/main.cpp"]))


def standalone_linking_the_project(files, graph):
    files["guardian/main.cpp"] = "int main() {}\n"
    graph["targets"].append(target("guardian", "executable", "guardian", ["guardian/main.cpp"], private=["kw_low"]))


def folder_of_no_layer(files, graph):
    files["misc/Misc.cpp"] = "\n"
    graph["targets"].append(target("kw_misc", "library", "misc", ["misc/Misc.cpp"]))


class DependencyCheck(unittest.TestCase):
    def check(self, change=None, build_files=None, build_links=None):
        files = dict(BASE_FILES)
        graph = copy.deepcopy(BASE_GRAPH)
        if change:
            change(files, graph)
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            build = os.path.join(root, "build")
            for path in build_files or []:
                os.makedirs(os.path.join(build, os.path.dirname(path)), exist_ok=True)
                open(os.path.join(build, path), "w").close()
            for link, points_to in (build_links or {}).items():
                os.makedirs(os.path.join(build, os.path.dirname(link)), exist_ok=True)
                os.symlink(os.path.join(root, points_to), os.path.join(build, link))
            graph_path = os.path.join(build, "kw-targets.json")
            os.makedirs(build, exist_ok=True)
            with open(graph_path, "w", encoding="utf-8") as f:
                json.dump(graph, f)
            out, err = io.StringIO(), io.StringIO()
            with redirect_stdout(out), redirect_stderr(err):
                status = depcheck.main(["--source", root, "--graph", graph_path, "--build", build])
            return status, out.getvalue()

    def test_a_tree_that_keeps_the_rules_passes(self):
        status, out = self.check()
        self.assertEqual(status, 0, out)
        self.assertIn("no problems", out)

    def test_a_generated_header_in_the_build_folder_is_accepted(self):
        def include_generated(files, graph):
            append(files, "support/low/Low.cpp", '#include "generated/Texts.h"')

        status, out = self.check(include_generated, build_files=["generated/Texts.h"])
        self.assertEqual(status, 0, out)

    def test_benchmark_sources_are_checked_only_when_the_build_has_benchmarks(self):
        def benchmarks(built):
            def change(files, graph):
                files["bench/low/LowBench.cpp"] = '#include "support/low/Low.h"\n'
                if built is not None:
                    graph["benchmarks"] = built
            return change

        status, out = self.check(benchmarks(False))
        self.assertEqual(status, 0, out)
        # Configured with benchmarks (or by a graph that predates the flag),
        # a benchmark no target compiles is still refused.
        for built in (True, None):
            with self.subTest(built=built):
                status, out = self.check(benchmarks(built))
                self.assertEqual(status, 1, out)
                self.assertIn("bench/low/LowBench.cpp: no target compiles or publishes this file", out)

    def test_an_include_root_shows_only_its_targets_own_headers(self):
        # One link per header: the nested library's folder is not shown.
        status, out = self.check(build_links={
            "include/kw_low/support/low/Low.h": "support/low/Low.h",
            "include/kw_inner/support/low/inner/Inner.h": "support/low/inner/Inner.h",
        })
        self.assertEqual(status, 0, out)
        # The whole folder published by one link shows the nested library's
        # header to whoever links the outer one.
        status, out = self.check(build_links={"include/kw_low/support/low": "support/low"})
        self.assertEqual(status, 1, out)
        self.assertIn("include/kw_low/support/low/inner/Inner.h: the include root of kw_low shows "
                      "support/low/inner/Inner.h, which belongs to kw_inner", out)

    def test_each_broken_rule_is_refused_where_it_is_broken(self):
        cases = [
            (upward_include, "support/low/Low.cpp:2: character/high/High.h goes up the layers: "
             "kw_low (support) may not use kw_high (character)"),
            (upward_include_in_a_header_no_source_compiles, "support/low/Low.h:3: character/high/High.h goes up"),
            (include_of_an_unlinked_target, "character/high/High.cpp:2: support/side/Side.h belongs to kw_side, "
             "which kw_high does not link"),
            (include_through_a_private_link, "tests/high/HighTest.cpp:2: support/low/Low.h belongs to kw_low, "
             "which kw_high_tests does not link"),
            (include_seen_only_through_a_public_link, "tests/high/HighTest.cpp:2: support/low/Low.h belongs to "
             "kw_low, which kw_high_tests sees only through the public links of what it links: link kw_low directly"),
            (include_of_a_nested_target_through_the_outer_one, "character/high/High.cpp:2: support/low/inner/Inner.h "
             "belongs to kw_inner, which kw_high does not link"),
            (app_model_including_a_widget, "app/model/Model.cpp:2: ui/widget/Widget.h goes up the layers: "
             "kw_model (app) may not use kw_widget (ui)"),
            (app_model_linking_a_widget, "kw_model (app) links kw_widget from the higher layer ui"),
            (widget_including_the_composition, "ui/widget/Widget.cpp:2: app/kelwick/Program.h goes up the layers: "
             "kw_widget (ui) may not use kw_program (app/kelwick)"),
            (upward_link, "kw_low (support) links kw_high from the higher layer character"),
            (link_cycle_within_a_layer, "link cycle: kw_low -> kw_side -> kw_low"),
            (source_of_no_target, "support/low/Extra.cpp: no target compiles or publishes this file"),
            (source_of_two_targets, "support/low/Low.cpp: compiled by more than one target: kw_low, kw_side"),
            (include_of_no_file, '"support/low/Gone.h" is no file of ours'),
            (include_relative_to_the_project_folder, '"../support/low/Low.h" is no file of ours'),
            (standalone_using_the_project, "guardian is a stand-alone deliverable and may not use kw_low"),
            (standalone_linking_the_project, "guardian is a stand-alone deliverable and links kw_low"),
            (folder_of_no_layer, "target kw_misc is in a folder of no layer"),
        ]
        for change, expected in cases:
            with self.subTest(change.__name__):
                status, out = self.check(change)
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
