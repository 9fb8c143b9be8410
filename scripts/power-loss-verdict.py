#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whether a power cut of the power-loss guest lost anything.

Usage: power-loss-verdict.py DIGESTS WORK_LOG CHECK_LOG [UPDATE_FIXTURE]

DIGESTS names the fixtures' SHA-256s ("town <hex>" a line: town, battle, s1,
s2); every version a game update wrote ("u") is named in WORK_LOG, or worked out
from UPDATE_FIXTURE when its line did not reach the console. WORK_LOG is the console of the run that was cut: the steps begun and
ended. CHECK_LOG is the console of the boot after it. Prints one line, "whole"
or what was lost, and exits 0 when whole, 1 otherwise.
"""
import sys

EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"

# What each step leaves each track holding once it has ended well. "matched"
# is the song of s3 made as loud as the track: bytes no fixture has.
EFFECTS = {
    "replace-town-s1": {"town": "s1"},
    "replace-battle-s2": {"battle": "s2"},
    "restore-town": {"town": "town"},
    "replace-town-s3-matched": {"town": "matched"},
    "update-battle": {"battle": "u"},
    "reapply": {"battle": "s2"},
    "apply-pack": {"town": "s1", "battle": "s2"},
    "restore-all": {"town": "town", "battle": "u"},
    "forget-battle": {},
}


# The workload's round, in order (power-loss-guest.sh).
ORDER = ["replace-town-s1", "replace-battle-s2", "restore-town", "replace-town-s3-matched",
         "update-battle", "reapply", "apply-pack", "restore-all", "forget-battle"]


def main(digests_path, work_path, check_path, update_path=None):
    names = {}
    for line in open(digests_path, encoding="utf-8"):
        name, digest = line.split()
        names[digest] = name
    now = {"town": "town", "battle": "battle"}
    ended = 0
    # Only whole lines count: the cut may end the console inside one.
    text = open(work_path, encoding="utf-8", errors="replace").read()
    started = "WORK START" in text
    for line in text.split("\n")[:-1]:
        words = line.split()
        if len(words) == 2 and words[0] == "UPDATE":
            names[words[1]] = "u"
        elif len(words) >= 4 and words[0] == "END":
            if words[3] != "0":
                return f"step {words[1]} {words[2]} failed before any cut: {' '.join(words[4:])}"
            if words[2] != ORDER[ended % len(ORDER)]:
                return f"step {words[1]} {words[2]} ended out of order"
            now.update(EFFECTS[words[2]])
            ended += 1
    # The step after the last one seen ending may have begun, and ended on
    # disk, without a word reaching the console before the cut.
    in_flight = ORDER[ended % len(ORDER)] if started else None
    # Every version an update may have written, its line on the console or
    # not: the fixture and the round's step number.
    if update_path:
        import hashlib
        update = open(update_path, "rb").read()
        for step in range(1, ended + len(ORDER) + 1):
            digest = hashlib.sha256(update + f"version {step}\n".encode()).hexdigest()
            names.setdefault(digest, "u")
    # A step begun and not seen ending may have ended on disk: each track it
    # touches holds what it held before or what the step writes.
    allowed = {track: {held} for track, held in now.items()}
    if in_flight:
        for track, held in EFFECTS[in_flight].items():
            allowed[track].add(held)

    check = {}
    kept = []
    for line in open(check_path, encoding="utf-8", errors="replace"):
        words = line.rstrip("\n").split(" ", 2)
        if words[0] in ("TRACK", "AFTER") and len(words) >= 2:
            check[(words[0], words[1])] = words[2] if len(words) > 2 else ""
        elif words[0] == "KEPT" and len(words) == 3:
            kept.append((words[1], words[2]))
        elif words[0] in ("LIST", "RESTORE_ALL", "LIST_AFTER"):
            rest = line.rstrip("\n").split(" ", 2)
            check[words[0]] = (rest[1] if len(rest) > 1 else "", rest[2] if len(rest) > 2 else "")
        elif words[0] == "GUEST":
            return "the guest failed: " + line.strip()
    if "LIST_AFTER" not in check:
        return "the check did not finish"

    def holds(digest):
        if not digest:
            return "missing"
        if digest == EMPTY:
            return "empty"
        return names.get(digest, "matched")

    for track in ("town", "battle"):
        held = holds(check.get(("TRACK", track), ""))
        if held not in allowed[track]:
            return (f"{track} held {held} after the cut; after the steps that ended "
                    f"(in flight: {in_flight or 'none'}) it may hold {sorted(allowed[track])}")
    for name, digest in kept:
        if name != digest:
            return f"the kept file {name} holds other bytes ({digest})"
    for what in ("LIST", "RESTORE_ALL", "LIST_AFTER"):
        code, said = check[what]
        if code != "0":
            return f"{what} exited {code}: {said}"
    if "已替换" in check["LIST_AFTER"][1]:
        return "a track is still marked replaced after restoring all: " + check["LIST_AFTER"][1]
    town = holds(check.get(("AFTER", "town"), ""))
    battle = holds(check.get(("AFTER", "battle"), ""))
    if town != "town":
        return f"restoring all left town holding {town}, not the game's own"
    if battle not in ("battle", "u"):
        return f"restoring all left battle holding {battle}, not a version of the game's"
    return None


if __name__ == "__main__":
    lost = main(*sys.argv[1:5])
    print(lost or "whole")
    sys.exit(1 if lost else 0)
