// SPDX-License-Identifier: GPL-3.0-or-later
// Readable colours: the contrast of every text of both windows against the background it is
// painted on, under a light, a dark and two high-contrast themes, on Qt's offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "app/unit1.h"
#include "app/window_colours.h"
#include "help/unit2.h"
#include "support/fake_desktop.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"

Q_DECLARE_METATYPE(QPalette)

namespace {

// A theme from its main colours, as a desktop's colour scheme gives them.
QPalette theme(QRgb window, QRgb text, QRgb base, QRgb button, QRgb highlight) {
    QPalette palette{QColor(button), QColor(window)};
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(role, QColor(text));
    }
    palette.setColor(QPalette::Base, QColor(base));
    palette.setColor(QPalette::Highlight, QColor(highlight));
    return palette;
}

QPalette lightTheme() {
    return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")))
        ->standardPalette();
}
// Like qt6ct's "darker" scheme.
QPalette darkTheme() {
    return theme(0xFF2D2D2D, 0xFFE0E0E0, 0xFF1E1E1E, 0xFF353535, 0xFF3A6EA5);
}
QPalette highContrastDark() {
    return theme(0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF00FFFF);
}
QPalette highContrastLight() {
    return theme(0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF);
}

// The colour behind a widget that paints no background of its own: its nearest ancestor's that
// does, or the window's.
QColor paintedOn(const QWidget* widget) {
    const QWidget* painter = widget;
    while (!painter->isWindow() && !painter->autoFillBackground()) {
        painter = painter->parentWidget();
    }
    return painter->palette().color(painter->backgroundRole());
}

void checkReadable(const QString& what, const QColor& text, const QColor& background) {
    const double ratio = contrastRatio(text, background);
    QVERIFY2(ratio >= kReadableContrast, qPrintable(QStringLiteral("%1: %2 on %3 has contrast %4")
                                                        .arg(what, text.name(), background.name())
                                                        .arg(ratio, 0, 'f', 2)));
}

void addThemes() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("classic");  // whether the classic light blue stays
    QTest::newRow("light") << lightTheme() << true;
    QTest::newRow("dark") << darkTheme() << false;
    QTest::newRow("high contrast, white on black") << highContrastDark() << false;
    QTest::newRow("high contrast, black on white") << highContrastLight() << true;
}

}  // namespace

class TestWindowColours final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;

  private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"), "x\n"));
        // Boxes about hot keys and sound that this platform lacks are answered unread.
        watcher_ = std::make_unique<ModalWatcher>();
    }
    void cleanup() {
        watcher_.reset();
        folder_.reset();
        QApplication::setPalette(lightTheme());
    }

    void contrastRatio_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black, the same") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("equal colours") << QColor(0x808080) << QColor(0x808080) << 1.0;
        QTest::newRow("black on the classic blue")
            << QColor(Qt::black) << QColor(kClassicWindowColour) << 16.27;
        QTest::newRow("light grey on the classic blue")
            << QColor(0xE0E0E0) << QColor(kClassicWindowColour) << 1.03;
        QTest::newRow("mid grey on white") << QColor(0x777777) << QColor(Qt::white) << 4.48;
    }
    void contrastRatio() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(::contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(::contrastRatio(a, b))));
    }

    void backgroundFollowsTheme_data() { addThemes(); }
    void backgroundFollowsTheme() {
        QFETCH(QPalette, palette);
        QFETCH(bool, classic);
        const QColor expected =
            classic ? QColor(kClassicWindowColour) : palette.color(QPalette::Window);
        QCOMPARE(mainWindowColour(palette), expected);
    }

    // Every text of the main window against what is behind it: the captions over the lists and
    // the field, the menu bar, the buttons, the lists and the field.
    void mainWindowTextsReadable_data() { addThemes(); }
    void mainWindowTextsReadable() {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        FakeDesktop desktop;
        TForm1 form(desktop.services());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        for (const QLabel* label : {form.Label1, form.Label2, form.Label3}) {
            checkReadable(label->text(), label->palette().color(label->foregroundRole()),
                          paintedOn(label));
        }
        const QMenuBar* menu = form.menuBar();
        const QColor menuText = menu->palette().color(menu->foregroundRole());
        // Styles paint the bar with its own role or with the window's colour.
        checkReadable(QStringLiteral("menu bar"), menuText,
                      menu->palette().color(menu->backgroundRole()));
        checkReadable(QStringLiteral("menu bar on the window"), menuText, paintedOn(menu));
        for (const QPushButton* button : {form.Button1, form.Button2, form.Button3}) {
            checkReadable(button->text(), button->palette().color(QPalette::ButtonText),
                          button->palette().color(QPalette::Button));
        }
        const QList<const QWidget*> fields = {form.ListBox1, form.ListBox2, form.Edit1};
        for (const QWidget* field : fields) {
            checkReadable(field->accessibleName(), field->palette().color(QPalette::Text),
                          field->palette().color(QPalette::Base));
        }
    }

    void helpWindowTextsReadable_data() { addThemes(); }
    void helpWindowTextsReadable() {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        TForm2 help;
        const QTextBrowser* page = help.WebBrowser1;
        checkReadable(QStringLiteral("help page"), page->palette().color(QPalette::Text),
                      page->palette().color(QPalette::Base));
        checkReadable(QStringLiteral("help window"), help.palette().color(QPalette::WindowText),
                      help.palette().color(QPalette::Window));
    }

    // A theme chosen while the program runs applies at once, the window colour with it.
    void themeChangeWhileRunning() {
        QApplication::setPalette(lightTheme());
        FakeDesktop desktop;
        TForm1 form(desktop.services());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(kClassicWindowColour));
        QApplication::setPalette(darkTheme());
        QTRY_COMPARE(form.palette().color(QPalette::Window), darkTheme().color(QPalette::Window));
        checkReadable(form.Label1->text(), form.Label1->palette().color(QPalette::WindowText),
                      paintedOn(form.Label1));
        QApplication::setPalette(lightTheme());
        QTRY_COMPARE(form.palette().color(QPalette::Window), QColor(kClassicWindowColour));
    }
};

QTEST_MAIN(TestWindowColours)
#include "test_window_colours.moc"
