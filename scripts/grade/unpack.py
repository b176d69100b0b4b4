# SPDX-License-Identifier: MIT
# A submission unpacked, inside the sandbox: a folder copied, a .tar.gz, .tgz, .tar or .zip read
# member by member, or a patch (git diff or git format-patch) applied by git to a copy of the
# class's tree, and nothing taken on trust: a name that is absolute or climbs with "..", a link
# (symbolic or hard), a device or any other file that is not a plain file or folder, more files,
# bytes or depth than the limits, and the whole submission is refused, saying why. From what is
# left it finds the tree's src/ (the archive may hold the whole handout tree, under its own top
# folder or not, or only a part of it), lists what the student changed there and what else they
# changed (which is not used), and lays their src/ over a copy of the class's: the files they
# did not change keep the class's times, so the build recompiles only theirs.
#   python3 unpack.py KIND SUBMISSION PRISTINE OUT      (KIND: folder, tar, zip or patch)
# OUT/unpacked.json says what happened; OUT/src is the src/ to build, when it was not refused.
import json
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import zipfile

MAX_FILES = int(os.environ.get("GRADE_UNPACK_FILES", "2000"))
MAX_BYTES = int(os.environ.get("GRADE_UNPACK_MB", "32")) * 1048576
MAX_DEPTH = 32
MAX_NAME = 1024
CHUNK = 65536


class Refused(Exception):
    pass


def safe_name(name):
    """The member's path as parts below the submission's folder, or Refused."""
    if len(name) > MAX_NAME:
        raise Refused("a name longer than %d characters" % MAX_NAME)
    if name.startswith("/") or name.startswith("\\") or (len(name) > 1 and name[1] == ":"):
        raise Refused("an absolute path: %r" % name)
    parts = [part for part in name.replace("\\", "/").split("/") if part not in ("", ".")]
    if ".." in parts:
        raise Refused("a path that climbs out of its folder with '..': %r" % name)
    if len(parts) > MAX_DEPTH:
        raise Refused("a path more than %d folders deep: %r" % (MAX_DEPTH, name))
    if any("\0" in part for part in parts):
        raise Refused("a name holding a NUL byte")
    return parts


class Writer:
    """Writes plain files and folders under one root, counting them against the limits."""

    def __init__(self, root):
        self.root = root
        self.files = 0
        self.bytes = 0
        os.makedirs(root)

    def folder(self, parts):
        path = self.root
        for part in parts:
            path = os.path.join(path, part)
            if os.path.lexists(path) and not (os.path.isdir(path) and not os.path.islink(path)):
                raise Refused("a folder that is also a file: %r" % "/".join(parts))
            if not os.path.lexists(path):
                os.mkdir(path, 0o755)
        return path

    def file(self, parts, stream, declared=None):
        if not parts:
            raise Refused("a file without a name")
        self.files += 1
        if self.files > MAX_FILES:
            raise Refused("more than %d files" % MAX_FILES)
        if declared is not None and self.bytes + declared > MAX_BYTES:
            raise Refused("more than %d MiB once unpacked (an archive bomb?)" % (MAX_BYTES // 1048576))
        path = os.path.join(self.folder(parts[:-1]), parts[-1])
        if os.path.lexists(path):
            raise Refused("the same file twice: %r" % "/".join(parts))
        with open(path, "xb") as out:
            while True:
                chunk = stream.read(CHUNK)
                if not chunk:
                    break
                self.bytes += len(chunk)
                if self.bytes > MAX_BYTES:
                    raise Refused("more than %d MiB once unpacked (an archive bomb?)" % (MAX_BYTES // 1048576))
                out.write(chunk)
        os.chmod(path, 0o644)


def from_tar(path, writer):
    with tarfile.open(path, "r:*") as archive:
        for count, member in enumerate(archive):
            if count > MAX_FILES * 2:
                raise Refused("more than %d entries" % (MAX_FILES * 2))
            parts = safe_name(member.name)
            if member.isdir():
                writer.folder(parts)
            elif member.isfile():
                writer.file(parts, archive.extractfile(member), member.size)
            elif member.issym() or member.islnk():
                raise Refused("a link: %r -> %r" % (member.name, member.linkname))
            else:
                raise Refused("a device, pipe or other special file: %r" % member.name)


def from_zip(path, writer):
    with zipfile.ZipFile(path) as archive:
        entries = archive.infolist()
        if len(entries) > MAX_FILES * 2:
            raise Refused("more than %d entries" % (MAX_FILES * 2))
        for entry in entries:
            parts = safe_name(entry.filename)
            kind = stat.S_IFMT(entry.external_attr >> 16)
            if entry.is_dir():
                writer.folder(parts)
            elif kind in (0, stat.S_IFREG):
                with archive.open(entry) as stream:
                    writer.file(parts, stream, entry.file_size)
            elif kind == stat.S_IFLNK:
                raise Refused("a link: %r" % entry.filename)
            else:
                raise Refused("a device, pipe or other special file: %r" % entry.filename)


def from_folder(path, writer, below=()):
    for name in sorted(os.listdir(os.path.join(path, *below))):
        parts = list(below) + [name]
        full = os.path.join(path, *parts)
        safe_name("/".join(parts))
        mode = os.lstat(full).st_mode
        if stat.S_ISLNK(mode):
            raise Refused("a link: %r -> %r" % ("/".join(parts), os.readlink(full)))
        if stat.S_ISDIR(mode):
            writer.folder(parts)
            from_folder(path, writer, parts)
        elif stat.S_ISREG(mode):
            with open(full, "rb") as stream:
                writer.file(parts, stream, os.lstat(full).st_size)
        else:
            raise Refused("a device, pipe or other special file: %r" % "/".join(parts))


def from_patch(path, pristine, writer):
    """The patch applied to a copy of the class's tree; what it touched is what the student gave."""
    if os.path.getsize(path) > MAX_BYTES:
        raise Refused("a patch of more than %d MiB" % (MAX_BYTES // 1048576))
    tree = os.path.join(writer.root, "..", "patched")
    shutil.copytree(pristine, tree, symlinks=True)
    listed = subprocess.run(["git", "apply", "--numstat", "-z", path], cwd=tree, capture_output=True)
    if listed.returncode != 0:
        raise Refused("a patch git cannot read: " + listed.stderr.decode(errors="replace").strip())
    applied = subprocess.run(["git", "apply", "--whitespace=nowarn", path], cwd=tree, capture_output=True)
    if applied.returncode != 0:
        raise Refused("a patch that does not apply to the class's tree: " +
                      applied.stderr.decode(errors="replace").strip())
    touched = set()
    for field in listed.stdout.decode(errors="surrogateescape").split("\0"):
        name = field.split("\t")[-1] if "\t" in field else field
        if name:
            touched.add(name)
    for name in sorted(touched):
        parts = safe_name(name)
        full = os.path.join(tree, *parts)
        if not os.path.lexists(full):
            continue  # deleted: the class's file stays
        mode = os.lstat(full).st_mode
        if not stat.S_ISREG(mode):
            raise Refused("a patch that makes something other than a plain file: %r" % name)
        with open(full, "rb") as stream:
            writer.file(parts, stream)
    shutil.rmtree(tree)


def tree_root(root):
    """The folder that stands for the handout's top: the one holding src/, else the folder that
    is src/ itself (an archive of its contents), found by descending through lone folders."""
    here = root
    while True:
        entries = os.listdir(here)
        if "src" in entries and os.path.isdir(os.path.join(here, "src")):
            return here, os.path.join(here, "src")
        if "app" in entries or "render" in entries:
            return here, here
        folders = [e for e in entries if os.path.isdir(os.path.join(here, e))]
        if len(entries) == 1 and folders:
            here = os.path.join(here, folders[0])
            continue
        return here, None


def same(a, b):
    if not os.path.isfile(b) or os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def main():
    kind, submission, pristine, out = sys.argv[1:5]
    report = {"refused": None, "changed": [], "not_used": [], "src_found": False}
    given = os.path.join(out, "given")
    writer = Writer(given)
    try:
        if kind == "folder":
            from_folder(submission, writer)
        elif kind == "tar":
            from_tar(submission, writer)
        elif kind == "zip":
            from_zip(submission, writer)
        elif kind == "patch":
            from_patch(submission, pristine, writer)
        else:
            raise Refused("a submission of no kind known: " + kind)
    except Refused as refusal:
        report["refused"] = str(refusal)
    except (tarfile.TarError, zipfile.BadZipFile, EOFError, OSError, UnicodeError, ValueError) as error:
        report["refused"] = "an archive that cannot be read: %s" % error
    if report["refused"] is None:
        if kind == "patch":
            # A patch names its files from the tree's top.
            top, src = given, os.path.join(given, "src")
        else:
            top, src = tree_root(given)
        src_files = []
        for folder, _, files in os.walk(top):
            for name in files:
                full = os.path.join(folder, name)
                inside = src is not None and os.path.commonpath([full, src]) == src
                if inside:
                    relative = os.path.relpath(full, src)
                    src_files.append(relative)
                    if not same(full, os.path.join(pristine, "src", relative)):
                        report["changed"].append("src/" + relative)
                else:
                    relative = os.path.relpath(full, top)
                    if not same(full, os.path.join(pristine, relative)):
                        report["not_used"].append(relative)
        report["src_found"] = src is not None or kind == "patch"
        merged = os.path.join(out, "src")
        shutil.copytree(os.path.join(pristine, "src"), merged)  # copy2: the class's times kept
        for relative in src_files:
            if "src/" + relative in report["changed"]:
                target = os.path.join(merged, relative)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(os.path.join(src, relative), target)
        report["changed"].sort()
        report["not_used"].sort()
    with open(os.path.join(out, "unpacked.json"), "w", encoding="utf-8") as file:
        json.dump(report, file, indent=1, ensure_ascii=True)


if __name__ == "__main__":
    main()
