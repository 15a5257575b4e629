// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/status_line.h"

#include <QAccessibleWidget>

namespace {

constexpr const char* kNoticeProperty = "brisoltNotice";

// A screen reader keeps an object's role once it has asked for it, so the notice is a
// notification from the start and for good.
QAccessibleInterface* noticeFactory(const QString&, QObject* object) {
    if (object != nullptr && object->isWidgetType() && object->property(kNoticeProperty).toBool()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    }
    return nullptr;
}

}  // namespace

// The notifications are the parent's children, beside the line: in a dialog Orca says a
// notification's named ancestors first, and the line is named by what it shows.
StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent),
      notices_{new QWidget(parent != nullptr ? parent : this),
               new QWidget(parent != nullptr ? parent : this)} {
    static const bool installed = [] {
        QAccessible::installFactory(&noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    for (QWidget* notice : notices_) {
        notice->setProperty(kNoticeProperty, true);
        notice->hide();
    }
}

StatusLine::~StatusLine() = default;

void StatusLine::say(const QString& text) {
    setText(text);
    speak(text);
}

void StatusLine::speak(const QString& text) {
    last_ = (last_ + 1) % notices_.size();
    QWidget* notice = notices_.at(last_);
    notice->setAccessibleName(text);
    if (QAccessible::isActive()) {
        // Hidden and shown again, each text is news, the same text twice included.
        QAccessibleEvent hidden(notice, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(notice, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void StatusLine::display(const QString& text) {
    setText(text);
    for (QWidget* notice : notices_) {
        notice->setAccessibleName(QString());
    }
}

void StatusLine::clear() {
    display(QString());
}

QString StatusLine::notice() const {
    return notices_.at(last_)->accessibleName();
}
