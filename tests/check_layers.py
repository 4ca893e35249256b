#!/usr/bin/env python3
"""Checks the include graph and the link lines against the layer order.

    check_layers.py --root SOURCE_DIR --layers LAYERS_FILE [--targets TARGETS_FILE]
                    [--graph]

Reads the order from LAYERS_FILE (cmake/layers.txt), builds the include graph
of the production sources under SOURCE_DIR (every quoted #include of every
.cpp and .h file, the test-only sources left out) and refuses:
  - an include of a header in a folder that the including folder may not use;
  - an include of a test-only source, or of a header that does not exist;
  - a source in a top folder that the order does not name.
With TARGETS_FILE (written by cmake/layers.cmake: each library and program of
the build with its sources and link libraries) it also refuses:
  - a target whose production sources lie in more than one folder;
  - a link to a target of a folder that the target's folder may not use, or
    to a test-only target;
  - a production source whose includes reach a folder that its target does
    not link, directly or through the libraries it links.
--graph prints the folder graph of the includes (folder -> folders, with the
number of includes) and the link lines.

Exit status 0 when everything follows the order, 1 when something does not
(each fault on a line of its own), 2 for a bad argument or layers file.
"""

import argparse
import fnmatch
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Layers:
    def __init__(self, path):
        self.uses = {}            # folder -> the folders it names
        self.test_only = []       # folders, files and patterns
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                key, sep, rest = line.partition(":")
                if not sep:
                    raise ValueError(f"{path}:{number}: no ':' in '{line}'")
                key, words = key.strip(), rest.split()
                if key == "test-only":
                    self.test_only += words
                elif key in self.uses:
                    raise ValueError(f"{path}:{number}: {key} is named twice")
                else:
                    for used in words:
                        if used not in self.uses:
                            raise ValueError(
                                f"{path}:{number}: {key} uses {used}, which is not named above it")
                    self.uses[key] = words
        self.may_use = {}
        for folder in self.uses:   # in file order: every folder used is named earlier
            reach = set()
            for used in self.uses[folder]:
                reach.add(used)
                reach |= self.may_use[used]
            self.may_use[folder] = reach

    def allows(self, folder, other):
        return folder == other or other in self.may_use.get(folder, set())

    def is_test_only(self, relative):
        parts = relative.split("/")
        for entry in self.test_only:
            if "/" in entry:
                if relative == entry:
                    return True
            elif any(ch in entry for ch in "*?["):
                if fnmatch.fnmatch(parts[-1], entry):
                    return True
            elif parts[0] == entry:
                return True
        return False


def folder_of(relative):
    return relative.split("/", 1)[0] if "/" in relative else ""


def is_build_dir(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def production_sources(root, layers):
    """Relative paths of the .cpp and .h files that are not test-only."""
    found = []
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if not d.startswith(".")
                            and not is_build_dir(os.path.join(directory, d)))
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            relative = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            if not layers.is_test_only(relative):
                found.append(relative)
    return found


def includes_of(root, relative):
    """(line number, included path relative to root) of each quoted include."""
    result = []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(relative), name)).replace(os.sep, "/")
            if "/" not in name or (not os.path.exists(os.path.join(root, name))
                                   and os.path.exists(os.path.join(root, beside))):
                name = beside
            result.append((number, name))
    return result


def uses_text(layers, folder):
    reach = sorted(layers.may_use.get(folder, set()))
    return ", ".join(reach) if reach else "nothing but itself"


def check_includes(root, layers, sources, faults, graph):
    for relative in sources:
        folder = folder_of(relative)
        if folder not in layers.uses:
            faults.append(f"{relative}: the folder '{folder or '.'}' has no place in the layer order")
            continue
        for number, header in includes_of(root, relative):
            where = f"{relative}:{number}"
            if not os.path.isfile(os.path.join(root, header)):
                faults.append(f"{where}: includes {header}, which does not exist")
                continue
            if layers.is_test_only(header):
                faults.append(f"{where}: includes the test-only {header}")
                continue
            other = folder_of(header)
            graph[folder][other] += 1
            if other not in layers.uses:
                faults.append(f"{where}: includes {header}, whose folder has no place in the order")
            elif not layers.allows(folder, other):
                faults.append(f"{where}: includes {header}: {folder} may not use {other} "
                              f"({folder} may use: {uses_text(layers, folder)})")


def read_targets(path, root):
    """name -> (sources relative to root, link libraries)."""
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, source_dir, sources, links = (line.split("\t") + ["", "", ""])[:4]
            paths = []
            for source in filter(None, sources.split(";")):
                absolute = source if os.path.isabs(source) else os.path.join(source_dir, source)
                paths.append(os.path.relpath(absolute, root).replace(os.sep, "/"))
            targets[name] = (paths, [l for l in links.split(";") if l])
    return targets


def check_targets(root, layers, targets, faults, links_out):
    folder_of_target = {}
    test_targets = set()
    for name, (sources, _) in targets.items():
        production = [s for s in sources if not layers.is_test_only(s)]
        if not production:
            test_targets.add(name)
            continue
        folders = sorted({folder_of(s) for s in production})
        if len(folders) != 1:
            faults.append(f"target {name}: its sources lie in several folders: {', '.join(folders)}")
            continue
        folder_of_target[name] = folders[0]

    def closure(name):
        seen, todo = set(), [name]
        while todo:
            current = todo.pop()
            if current in seen or current not in targets:
                continue
            seen.add(current)
            todo += targets[current][1]
        return seen

    for name, folder in sorted(folder_of_target.items()):
        own = [l for l in targets[name][1] if l in targets]
        links_out.append(f"{name} ({folder}): {' '.join(own) if own else '-'}")
        for link in own:
            if link in test_targets:
                faults.append(f"target {name} links the test-only target {link}")
                continue
            other = folder_of_target.get(link)
            if other is None:
                continue
            if not layers.allows(folder, other):
                faults.append(f"target {name} links {link}: {folder} may not use {other} "
                              f"({folder} may use: {uses_text(layers, folder)})")
        reached = {folder_of_target[t] for t in closure(name) if t in folder_of_target}
        for source in targets[name][0]:
            if layers.is_test_only(source) or not os.path.isfile(os.path.join(root, source)):
                continue
            for number, header in includes_of(root, source):
                other = folder_of(header)
                if other in layers.uses and other not in reached:
                    faults.append(f"{source}:{number}: includes {header}, but {name} does not "
                                  f"link the {other} library")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--layers", required=True)
    parser.add_argument("--targets")
    parser.add_argument("--graph", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        layers = Layers(args.layers)
    except (OSError, ValueError) as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2

    faults, links = [], []
    graph = defaultdict(lambda: defaultdict(int))
    sources = production_sources(root, layers)
    check_includes(root, layers, sources, faults, graph)
    if args.targets:
        try:
            targets = read_targets(args.targets, root)
        except OSError as error:
            print(f"check_layers: {error}", file=sys.stderr)
            return 2
        check_targets(root, layers, targets, faults, links)

    if args.graph:
        order = list(layers.uses)
        rank = {folder: i for i, folder in enumerate(order)}
        print("includes (folder -> folder: number of includes):")
        for folder in sorted(graph, key=lambda f: rank.get(f, len(order))):
            edges = ", ".join(f"{other} {count}" for other, count in
                              sorted(graph[folder].items(), key=lambda e: rank.get(e[0], len(order)))
                              if other != folder)
            print(f"  {folder} -> {edges or '-'}")
        if links:
            print("link lines (target (folder): the project's libraries it links):")
            for line in links:
                print(f"  {line}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} against the layer order ({args.layers})")
        return 1
    print(f"{len(sources)} production sources follow the layer order"
          + (f", and so do the link lines of {len(links)} targets" if args.targets else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
