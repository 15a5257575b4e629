#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The package's files as the desktop's own checkers see them: the desktop entry
(desktop-file-validate), the metainfo with and without a web address (appstreamcli), the
package itself (lintian), the icons at their sizes, all named after the component id, one
version everywhere, and the forecast service's systemd user units. Errors and warnings fail;
lintian's and appstreamcli's other notes are listed.

    test_package_files.py PACKAGE_DIR SOURCE_DIR VERSION APP_ID
"""

import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile

from installed import Unpacked, fail, package


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    lines = [line for line in (done.stdout + done.stderr).splitlines()
             if line.strip() and "running with root privileges" not in line]
    return done.returncode, lines


def report(checker, lines, error):
    errors = [line for line in lines if error(line)]
    for line in lines:
        print(f"{checker}: {line}")
    if errors:
        fail(f"{checker} found errors: {errors}")


def check_desktop_entry(files, app_id):
    entry = files.path(f"/usr/share/applications/{app_id}.desktop")
    rc, lines = run("desktop-file-validate", entry)
    report("desktop-file-validate", lines, lambda line: "error:" in line or "warning:" in line)
    if rc != 0:
        fail(f"desktop-file-validate ended with {rc}")
    with open(entry, encoding="utf-8") as f:
        if f"\nIcon={app_id}\n" not in f.read():
            fail(f"the desktop entry names no icon {app_id}")


def check_metainfo(files, source, version, app_id):
    installed = files.path(f"/usr/share/metainfo/{app_id}.metainfo.xml")
    with open(installed, encoding="utf-8") as f:
        text = f.read()
    for part in (f"<id>{app_id}</id>", f'<launchable type="desktop-id">{app_id}.desktop</launchable>',
                 "<project_license>GPL-3.0-or-later</project_license>"):
        if part not in text:
            fail(f"the metainfo lacks {part}")
    with tempfile.TemporaryDirectory() as folder:
        # The same template with a web address: the form that names the screenshot.
        published = os.path.join(folder, f"{app_id}.metainfo.xml")
        subprocess.run(["cmake", f"-DIN={source}/packaging/brisolt.metainfo.xml.in",
                        f"-DOUT={published}", f"-DID={app_id}", f"-DVERSION={version}",
                        "-DDATE=2026-01-01",
                        "-DHOMEPAGE=https://brisolt.example.org", "-P",
                        f"{source}/packaging/metainfo.cmake"], check=True, timeout=60)
        with open(published, encoding="utf-8") as f:
            if "https://brisolt.example.org/screenshots/main-window.png" not in f.read():
                fail("the metainfo with a web address names no screenshot")
        for metainfo in (installed, published):
            rc, lines = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
            # Pedantic notes (P:) are listed only: a capital in the id is one, and usual.
            report("appstreamcli", lines, lambda line: line[:2] in ("E:", "W:", "I:"))
            if rc != 0:
                fail(f"appstreamcli validate ended with {rc} for {metainfo}")


def check_lintian(deb):
    # Bounded: lintian takes seconds here, and run() stops it after 300 s.
    _, lines = run("lintian", "--tag-display-limit", "0", deb)
    report("lintian", lines, lambda line: line[:2] in ("E:", "W:"))


def check_icons(files, app_id):
    for size in (16, 32, 48, 64, 128):
        path = files.path(f"/usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png")
        with open(path, "rb") as f:
            header = f.read(24)
        if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (size, size):
            fail(f"{path} is no {size}x{size} PNG picture")
    if not os.path.isfile(files.path(f"/usr/share/icons/hicolor/scalable/apps/{app_id}.svg")):
        fail("no scalable icon")


def check_forecast_service(files):
    """The service's user units as systemd reads them: the socket on the loopback address only,
    enabled for every user, starting the service program that the package holds."""
    units = "/usr/lib/systemd/user"
    wants = files.path(units + "/sockets.target.wants/brisolt-forecasts.socket")
    if os.readlink(wants) != "../brisolt-forecasts.socket":
        fail(f"the socket is not enabled for users: {wants} -> {os.readlink(wants)}")
    with open(files.path(units + "/brisolt-forecasts.socket"), encoding="utf-8") as f:
        listen = re.findall(r"^ListenStream=(.*)$", f.read(), re.M)
    if listen != ["127.0.0.1:47380"]:
        fail(f"the socket listens on {listen}, not on 127.0.0.1:47380 only")
    with open(files.path(units + "/brisolt-forecasts.service"), encoding="utf-8") as f:
        start = re.findall(r"^ExecStart=(\S+)", f.read(), re.M)
    if len(start) != 1 or not os.access(files.path(start[0]), os.X_OK):
        fail(f"the service starts {start}, which the package does not hold as a program")
    done = subprocess.run([files.path(start[0]), "--help"], capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0 or "--weather-address" not in done.stdout:
        fail(f"{start[0]} --help: {done.returncode} {done.stdout} {done.stderr}")


def check_one_version(deb, files, version, app_id):
    field = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True,
                           check=True, timeout=60).stdout.strip()
    with open(files.path(f"/usr/share/metainfo/{app_id}.metainfo.xml"), encoding="utf-8") as f:
        release = re.search(r'<release version="([^"]+)"', f.read()).group(1)
    found = {"package": field, "metainfo": release}
    for page in ("/usr/share/man/man1/brisolt.1.gz", "/usr/share/man/ru/man1/brisolt.1.gz",
                 "/usr/share/doc/brisolt/changelog.gz"):
        with gzip.open(files.path(page), "rt", encoding="utf-8") as f:
            head = f.readline()
        found[page] = (re.search(r'"Brisolt ([^"]+)"', head) or re.search(r"\((.+?)\)", head)).group(1)
    if set(found.values()) != {version}:
        fail(f"versions differ from {version}: {found}")


def check_catalogue_maker(deb, files):
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    if "libgweather-4-common" not in depends:
        fail(f"the package does not depend on the location database: {depends}")
    if not os.access(files.path("/usr/bin/brisolt-catalogue"), os.X_OK):
        fail("no brisolt-catalogue beside the launcher")


def check_voices(deb):
    """RHVoice's voices are suggested, never depended on: the package stays within main."""
    fields = {}
    for field in ("Depends", "Recommends", "Suggests"):
        fields[field] = subprocess.run(["dpkg-deb", "-f", deb, field], capture_output=True,
                                       text=True, check=True, timeout=60).stdout
    if "rhvoice-russian" not in fields["Suggests"]:
        fail(f"the package does not suggest RHVoice's Russian voices: {fields['Suggests']!r}")
    if "rhvoice" in fields["Depends"].lower() or "rhvoice" in fields["Recommends"].lower():
        fail(f"the package needs RHVoice: {fields}")


def main():
    deb = package(sys.argv[1])
    source, version, app_id = sys.argv[2], sys.argv[3], sys.argv[4]
    files = Unpacked(deb)
    try:
        check_desktop_entry(files, app_id)
        check_metainfo(files, source, version, app_id)
        check_icons(files, app_id)
        check_one_version(deb, files, version, app_id)
        check_catalogue_maker(deb, files)
        check_voices(deb)
        check_forecast_service(files)
        check_lintian(deb)
    finally:
        files.cleanup()
    print("PASS: desktop entry, metainfo, icons, one version, the forecast service's units, RHVoice suggested; appstreamcli and lintian without "
          "errors or warnings")


if __name__ == "__main__":
    main()
