// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/orca_pace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

namespace platform {
namespace {

constexpr double kDefaultRate = 50;

// speech-dispatcher's espeak-ng module: its rate, -100 to 100, in words a minute (its
// EspeakMinRate, EspeakNormalRate and EspeakMaxRate).
double wordsAMinute(double orcaRate) {
    constexpr double kMin = 80;
    constexpr double kNormal = 170;
    constexpr double kMax = 449;
    // Orca's own conversion to speech-dispatcher's rate.
    const double rate = 2 * std::clamp(orcaRate, 0.0, 99.0) - 98;
    return rate < 0 ? kNormal + (kNormal - kMin) * rate / 100
                    : kNormal + (kMax - kNormal) * rate / 100;
}

// The default voice's rate in a group of settings, if it names one.
QJsonValue rateIn(const QJsonObject& settings) {
    return settings.value(QStringLiteral("voices"))
        .toObject()
        .value(QStringLiteral("default"))
        .toObject()
        .value(QStringLiteral("rate"));
}

}  // namespace

double orcaPace(const QByteArray& settings) {
    const QJsonObject all = QJsonDocument::fromJson(settings).object();
    const QJsonObject general = all.value(QStringLiteral("general")).toObject();
    // The profile Orca starts with holds the rate the user saved; the general settings, the rate
    // of its first start.
    const QString profile = general.value(QStringLiteral("startingProfile"))
                                .toArray()
                                .at(1)
                                .toString(QStringLiteral("default"));
    QJsonValue rate =
        rateIn(all.value(QStringLiteral("profiles")).toObject().value(profile).toObject());
    if (!rate.isDouble()) {
        rate = rateIn(general);
    }
    if (!rate.isDouble()) {
        return 1;
    }
    return wordsAMinute(kDefaultRate) / wordsAMinute(rate.toDouble());
}

}  // namespace platform
