"""python -m ovrel: zipfile's own command line, reading every method that
zipfile and ovrel know.

    python -m ovrel -l archive.zip          list the members
    python -m ovrel -t archive.zip          test every member
    python -m ovrel -e archive.zip folder   extract into folder
    python -m ovrel -c archive.zip file...  create (zipfile's own -c)

-t and -e go on past a bad member: each one is named with what is wrong on
standard output, and the exit status is then 1 (2 when the archive cannot be
read at all).
"""

import argparse
import sys
import zipfile

import ovrel  # noqa: F401 (teaches zipfile the methods 1 to 6)

CHUNK = 1 << 20


def reason(error):
    if isinstance(error, zipfile.BadZipFile):
        return str(error)
    text = str(error)
    return "%s: %s" % (type(error).__name__, text) if text else type(error).__name__


def test_member(archive, info):
    with archive.open(info) as member:
        while member.read(CHUNK):
            pass


def extract_member(archive, info, folder):
    archive.extract(info, folder)


def each_member(archive, action, *args):
    """Runs action on every member; prints each failure and returns their count."""
    bad = 0
    for info in archive.infolist():
        try:
            action(archive, info, *args)
        except Exception as error:  # whatever reading the member raised: it is reported, and the run goes on
            print("%s: %s" % (info.filename, reason(error)))
            bad += 1
    return bad


def parser():
    p = argparse.ArgumentParser(prog="python -m ovrel", description=(
        "zipfile's command line, with the legacy methods 1 to 6 (shrink, reduce, implode)."))
    group = p.add_mutually_exclusive_group(required=True)
    group.add_argument("-l", "--list", metavar="<zipfile>", help="Show listing of a zipfile")
    group.add_argument("-e", "--extract", nargs=2, metavar=("<zipfile>", "<output_dir>"),
                       help="Extract zipfile into target dir")
    group.add_argument("-c", "--create", nargs="+", metavar=("<name>", "<file>"),
                       help="Create zipfile from sources")
    group.add_argument("-t", "--test", metavar="<zipfile>", help="Test if a zipfile is valid")
    if sys.version_info >= (3, 11):
        p.add_argument("--metadata-encoding", metavar="<encoding>",
                       help="Specify encoding of member names for -l, -e and -t")
    return p


def main(args=None):
    options = parser().parse_args(args)
    if options.create is not None:
        return zipfile.main(["-c"] + options.create)
    path = options.list or options.test or options.extract[0]
    keywords = {}
    if getattr(options, "metadata_encoding", None):
        keywords["metadata_encoding"] = options.metadata_encoding
    try:
        archive = zipfile.ZipFile(path, **keywords)
    except (OSError, zipfile.BadZipFile) as error:
        print("python -m ovrel: %s: %s" % (path, error), file=sys.stderr)
        return 2
    with archive:
        if options.list is not None:
            archive.printdir()
            return 0
        if options.test is not None:
            bad = each_member(archive, test_member)
            total = len(archive.infolist())
            members = "%d member%s" % (total, "" if total == 1 else "s")
            print("Done testing: %s, %s" % (members, "%d bad" % bad if bad else "no errors"))
        else:
            bad = each_member(archive, extract_member, options.extract[1])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
