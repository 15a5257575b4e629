#include "help/status_line.h"

#include <QAccessibleWidget>

namespace {

// A notification while it holds a text; an empty line is no object worth presenting.
class StatusLineAccessible final : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::Notification) {}

    QAccessible::Role role() const override {
        return line()->text().isEmpty() ? QAccessible::StaticText : QAccessible::Notification;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return line()->text();
        }
        return QAccessibleWidget::text(t);
    }

  private:
    const StatusLine* line() const { return static_cast<const StatusLine*>(widget()); }
};

QAccessibleInterface* statusLineFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(StatusLine::staticMetaObject.className())) {
        if (auto* line = qobject_cast<StatusLine*>(object)) {
            return new StatusLineAccessible(line);
        }
    }
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&statusLineFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
}

StatusLine::~StatusLine() = default;

void StatusLine::say(const QString& text) {
    setText(text);
    if (QAccessible::isActive() && isVisible()) {
        // Orca speaks a notification when it becomes showing: hidden and shown again, each text
        // is news, the same text twice included.
        QAccessibleEvent hidden(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}
