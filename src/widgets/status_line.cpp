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

StatusLine::StatusLine(QWidget* parent) : QLabel(parent), notice_(new QWidget(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(&noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    notice_->setProperty(kNoticeProperty, true);
    notice_->hide();
}

StatusLine::~StatusLine() = default;

void StatusLine::say(const QString& text) {
    setText(text);
    speak(text);
}

void StatusLine::speak(const QString& text) {
    notice_->setAccessibleName(text);
    if (QAccessible::isActive()) {
        // Hidden and shown again, each text is news, the same text twice included.
        QAccessibleEvent hidden(notice_, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(notice_, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void StatusLine::display(const QString& text) {
    setText(text);
    notice_->setAccessibleName(QString());
}

void StatusLine::clear() {
    display(QString());
}

QString StatusLine::notice() const {
    return notice_->accessibleName();
}
