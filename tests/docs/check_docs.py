#!/usr/bin/env python3
"""Checks of the documentation, run by CTest without a build.

links    every relative link and picture of README.md and docs/*.md names a
         file of the repository, and a link's #anchor names a heading there.
sections every section heading the README once had is named in
         docs/moved-sections.md with a link to its new place.
length   README.md stays a short guide: at most 600 lines.
"""
import functools
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parents[2])
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def documents():
    return [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def prose_lines(path):
    """The lines of a Markdown file outside fenced code blocks."""
    inside = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, line


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


@functools.lru_cache(maxsize=None)
def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path):
        match = re.match(r"^#{1,6}\s+(.*)$", line)
        if match:
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else f"{base}-{count}")
    return result


def broken_links():
    problems = []
    for doc in documents():
        for number, line in prose_lines(doc):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                file_part, _, anchor = target.partition("#")
                where = (doc.parent / file_part).resolve() if file_part else doc
                name = f"{doc.relative_to(ROOT)}:{number}: {target}"
                if not where.exists():
                    problems.append(f"{name}: no such file")
                elif anchor and where.suffix == ".md" and anchor not in anchors(where):
                    problems.append(f"{name}: no heading with that anchor")
    return problems


def homeless_sections():
    table = ROOT / "docs" / "moved-sections.md"
    listed = {}
    for _, line in prose_lines(table):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) >= 2 and cells[0].startswith("`## "):
            listed[cells[0].strip("`")[3:]] = cells[1]
    expected = [h.strip() for h in (ROOT / "tests" / "docs" / "old-readme-headings.txt").read_text().splitlines() if h.strip()]
    problems = [f"'{h}' is not in docs/moved-sections.md" for h in expected if h not in listed]
    problems += [f"'{h}' has no link to its new place" for h, home in listed.items() if not LINK.search(home)]
    return problems


README_MOST_LINES = 600


def overlong_readme():
    lines = len((ROOT / "README.md").read_text(encoding="utf-8").splitlines())
    if lines > README_MOST_LINES:
        return [f"README.md has {lines} lines, more than {README_MOST_LINES}: move the detail to docs/"]
    return []


def main():
    check = sys.argv[1] if len(sys.argv) > 1 else "links"
    checks = {"links": broken_links, "sections": homeless_sections, "length": overlong_readme}
    problems = checks[check]()
    for problem in problems:
        print(problem)
    print(f"{check}: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
