#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Runs the README's commands, so that what it promises stays true.

    run_readme.py SOURCE BUILD

Every fenced block of README.md says what it is in its info string:
  sh          run, in order, with bash -euo pipefail, from the checkout
  sh tarball  run the same way in a folder laid out as the Linux tarball
  sh root     not run; each of its commands must begin with sudo
  text        output, not run
All run in one scratch home folder (HOME), with ~/.local/bin first on the
PATH as a login shell has it once the folder exists, and none of the plug-in
path variables set. The line `scripts/test.sh` is not run: it is what runs
this test. A block fails when a command fails or prints a line with the word
"error". The build is BUILD (MOSSGARDEN_BUILD_DIR for scripts/install.sh).
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

TARBALL = "Mossgarden-1.0.0-linux-x86_64.tar.gz"
# Where scripts/package.sh writes it, and where test.sh's package stage does.
TARBALL_FOLDERS = ("dist", "build-package/dist")
KINDS = ("sh", "sh tarball", "sh root", "text")
NOT_RUN_HERE = "scripts/test.sh"


def fenced_blocks(text):
    """(info, body, line number) of each fenced block."""
    blocks, info, body, start = [], None, [], 0
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            if info is None:
                info, body, start = line[3:].strip(), [], number
            else:
                blocks.append((info, "\n".join(body), start))
                info = None
        elif info is not None:
            body.append(line)
    if info is not None:
        raise SystemExit(f"README.md:{start}: a fenced block that never ends")
    return blocks


def commands(body):
    return [line.strip() for line in body.splitlines() if line.strip() and not line.strip().startswith("#")]


def tarball_folder(source, build, scratch):
    """A folder laid out as the Linux tarball: the real one when package.sh
    has written it, else the same folders made from the build."""
    folder = os.path.join(scratch, "tarball")
    archives = [os.path.join(source, where, TARBALL) for where in TARBALL_FOLDERS]
    archive = next((path for path in archives if os.path.exists(path)), None)
    if archive:
        with tarfile.open(archive) as packed:
            packed.extractall(folder)
        for here, folders, _ in os.walk(folder):
            if {"vst", "lv2", "vst3", "clap", "bin"} <= set(folders):
                print(f"the tarball's folders: {archive}")
                return here
        raise SystemExit(f"{archive} has no folder holding vst/, lv2/, vst3/, clap/ and bin/")
    print(f"no {TARBALL}: the tarball's folders made from {build}")
    lib = os.path.join(build, "lib")
    for name in ("vst", "lv2", "vst3", "clap", "bin"):
        os.makedirs(os.path.join(folder, name))
    shutil.copy(os.path.join(lib, "Mossgarden.so"), os.path.join(folder, "vst"))
    os.makedirs(os.path.join(folder, "lv2", "Mossgarden.lv2"))
    for name in ("manifest.ttl", "Mossgarden.ttl", "Mossgarden.so"):
        shutil.copy(os.path.join(lib, "Mossgarden.lv2", name), os.path.join(folder, "lv2", "Mossgarden.lv2"))
    shutil.copytree(os.path.join(lib, "Mossgarden.vst3"), os.path.join(folder, "vst3", "Mossgarden.vst3"))
    shutil.copy(os.path.join(lib, "Mossgarden.clap"), os.path.join(folder, "clap"))
    shutil.copy(os.path.join(build, "tools", "mossgarden-render"), os.path.join(folder, "bin"))
    return folder


def main():
    source, build = (os.path.abspath(argument) for argument in sys.argv[1:3])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        blocks = fenced_blocks(readme.read())
    problems = []
    for info, body, line in blocks:
        if info not in KINDS:
            problems.append(f"README.md:{line}: a block marked '{info}'; mark it as one of {', '.join(KINDS)}")
        if info == "sh root":
            problems += [f"README.md:{line}: '{command}' is not run here, yet it needs no root"
                         for command in commands(body) if not command.startswith("sudo ")]
    if not any(info == "sh" for info, _, _ in blocks):
        problems.append("README.md has no command to run")
    if problems:
        raise SystemExit("\n".join(problems))

    scratch = tempfile.mkdtemp(prefix="mossgarden-readme-")
    try:
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("VST_PATH", "LV2_PATH", "VST3_PATH", "CLAP_PATH", "LXVST_PATH", "SUDO_USER")}
        environment.update(HOME=home, MOSSGARDEN_BUILD_DIR=build,
                           PATH=os.path.join(home, ".local", "bin") + os.pathsep + os.environ["PATH"])
        tarball = None
        ran = 0
        for info, body, line in blocks:
            if info not in ("sh", "sh tarball"):
                continue
            if info == "sh tarball" and tarball is None:
                tarball = tarball_folder(source, build, scratch)
            script = "\n".join(command for command in body.splitlines() if command.strip() != NOT_RUN_HERE)
            if not commands(script):
                continue
            print(f"== README.md:{line}\n{script}", flush=True)
            result = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=tarball if info == "sh tarball"
                                    else source, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True)
            print(result.stdout, end="", flush=True)
            if result.returncode != 0:
                raise SystemExit(f"README.md:{line}: the block failed with status {result.returncode}")
            errors = [text for text in result.stdout.splitlines() if re.search(r"\berror\b", text, re.IGNORECASE)]
            if errors:
                raise SystemExit(f"README.md:{line}: the block printed errors:\n" + "\n".join(errors))
            ran += 1

        # What the commands promise beyond succeeding.
        with open(os.path.join(home, "demo-reverb.flac"), "rb") as rendered:
            if rendered.read(4) != b"fLaC":
                raise SystemExit("~/demo-reverb.flac is not FLAC: the renderer did not follow the extension")
        left = [path for path in (".vst/Mossgarden.so", ".lv2/Mossgarden.lv2", ".vst3/Mossgarden.vst3",
                                  ".clap/Mossgarden.clap", ".local/bin/mossgarden-render")
                if os.path.exists(os.path.join(home, path))]
        if left:
            raise SystemExit("the uninstall commands left " + ", ".join("~/" + path for path in left))
        print(f"ran {ran} blocks of README.md")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
