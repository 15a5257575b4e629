// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

#include <grp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

#include "support/child_process.h"

// Lets tests of permission bits run without root's exemption. runAsUnprivileged() starts the whole
// executable again through setpriv for one test function, while exitCodeAsUnprivileged() drops the
// ids in a child for a single step. In the re-run permissionsApply() is true, so a test that asks
// it first goes on to its body there.
bool permissionsApply() {
    return geteuid() != 0;
}

int runAsUnprivileged(const QString& testFunction) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The user's own folders stay out of reach of the unprivileged run.
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QStringLiteral("/tmp"));
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUnprivilegedUser),
                                            QStringLiteral("--regid=%1").arg(kUnprivilegedUser),
                                            QStringLiteral("--clear-groups"),
                                            QCoreApplication::applicationFilePath(), testFunction});
    // A failed start, a run over two minutes and a crash all give -1, which can't be taken for a
    // pass.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

int exitCodeAsUnprivileged(const std::function<int()>& body) {
    return exitCodeInChild([&] {
        // The order matters: setgroups() and setgid() need root's privilege, which setuid() gives
        // up, so the user id goes last.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 ||
                               setuid(kUnprivilegedUser) != 0 || geteuid() != kUnprivilegedUser)) {
            return kNoPrivilegeDrop;
        }
        return body();
    });
}
