/*
 * Builds the Qt backend's modal boxes by hand from widgets and layouts that live on the stack of
 * each Show function. ShowMessageBox fills a TMessageDialog with an optional style icon, the
 * plain-text message and one push button per requested button. Each click stores that button's
 * result in a local and accepts the dialog, and any other way of closing falls back to
 * EscapeResult. ShowInputBox uses the same frame with a prompt, a line edit and fixed OK and
 * Cancel buttons. FitCaption, DisplayText and the icon and access-key tables are helpers both
 * boxes call while building.
 */
#include "platform/qt/message_box.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::qt {

namespace {

// CustomizeWindowHint replaces the default decorations with only the hints listed here, and the
// fixed-size hint asks Windows for a border that cannot be resized.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                      Qt::MSWindowsFixedSizeDialogHint;
constexpr int kButtonWidth = 75;
constexpr int kWrapWidth = 480;  // longer lines wrap, as a desktop's own boxes do
constexpr int kEditWidth = 260;
// Room that a window manager's title bar takes besides the caption: the window's icon, the
// close button and their margins.
constexpr int kTitleBarExtra = 96;

// The key that presses the button, as on a desktop's own boxes; OK and Cancel have Enter and
// Escape instead.
std::optional<Qt::Key> AccessKeyOf(TMsgDlgBtn button) {
    // Buttons not listed here, OK and Cancel among them, get no letter, so ShowMessageBox never
    // registers a key for them.
    switch (button) {
        case TMsgDlgBtn::mbYes:
            return Qt::Key_Y;
        case TMsgDlgBtn::mbNo:
            return Qt::Key_N;
        case TMsgDlgBtn::mbAbort:
            return Qt::Key_A;
        case TMsgDlgBtn::mbRetry:
            return Qt::Key_R;
        case TMsgDlgBtn::mbIgnore:
            return Qt::Key_I;
        default:
            return std::nullopt;
    }
}

// A box whose buttons answer their access keys, typed without Ctrl, Alt or Meta.
class TMessageDialog : public QDialog {
public:
    using QDialog::QDialog;

    // emplace keeps the first button given for a key, so if a box listed Yes twice, Y would press
    // the earlier one.
    void SetAccessKey(Qt::Key key, QPushButton* button) { FAccessKeys.emplace(key, button); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Shift is not excluded and key() does not depend on it, so both y and Y press Yes, while
        // Ctrl+Y or Alt+Y fall through to QDialog.
        const auto commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        auto found = FAccessKeys.find(event->key());
        if ((event->modifiers() & commands) == 0 && found != FAccessKeys.end()) {
            found->second->click();
            return;
        }
        // Keys with no button of their own reach QDialog, which presses the default button on
        // Enter and rejects on Escape.
        QDialog::keyPressEvent(event);
    }

private:
    // Keyed by int because QKeyEvent::key() returns int; the buttons are owned by ShowMessageBox's
    // vector, not by this map.
    std::map<int, QPushButton*> FAccessKeys;
};

// Makes the box at least as wide as a title bar needs to show the caption whole.
void FitCaption(QDialog& dialog, QBoxLayout& root) {
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);  // as most window managers draw it
    // Because root is vertical, the strut sets a minimum width: a caption 200 pixels wide in the
    // bold title font makes the box at least 296 pixels wide.
    root.addStrut(QFontMetrics(title).horizontalAdvance(dialog.windowTitle()) + kTitleBarExtra);
}

QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // CR LF is replaced first so that it gives one break, not two; any lone CR left afterwards
    // then becomes LF, so "a\r\nb\rc" becomes "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    return shown;
}

std::optional<QStyle::StandardPixmap> IconOf(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return QStyle::SP_MessageBoxWarning;
        case TMsgDlgType::mtError:
            return QStyle::SP_MessageBoxCritical;
        case TMsgDlgType::mtInformation:
            return QStyle::SP_MessageBoxInformation;
        case TMsgDlgType::mtConfirmation:
            return QStyle::SP_MessageBoxQuestion;
        // mtCustom has no icon: the empty result keeps the icon label out of the layout.
        case TMsgDlgType::mtCustom:
            break;
    }
    return std::nullopt;
}

}  // namespace

TModalResult EscapeResult(const TMsgDlgButtons& buttons) {
    // The order of this list decides, not the order in buttons: {mbYes, mbNo, mbCancel} answers
    // Cancel's result, {mbYes, mbNo} answers No's, and {mbOK} answers mrNone.
    for (auto button : {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbAbort}) {
        if (std::find(buttons.begin(), buttons.end(), button) != buttons.end()) {
            return ModalResultOf(button);
        }
    }
    return TModalResult::mrNone;
}

// The widgets are locals declared after the dialog, so they go before it does.
TModalResult ShowMessageBox(QWidget* parent, const std::string& caption, const std::string& text,
                            TMsgDlgType type, const TMsgDlgButtons& buttons) {
    TMessageDialog dialog(parent, kBoxFlags);
    dialog.setWindowTitle(QString::fromStdString(caption));
    // Built with the dialog as its widget, this becomes the dialog's layout; SetFixedSize pins the
    // dialog to the layout's size hint, so the user cannot resize it.
    QVBoxLayout root(&dialog);
    root.setSizeConstraint(QLayout::SetFixedSize);
    FitCaption(dialog, root);
    QHBoxLayout body;
    root.addLayout(&body);

    // Created for every box but added to the layout only when the type has an icon.
    QLabel icon;
    if (auto pixmap = IconOf(type)) {
        QStyle* style = dialog.style();
        // Uses the style's own message-box icon size, so the pixmap matches the size of the
        // platform's boxes.
        int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        icon.setPixmap(style->standardIcon(*pixmap, nullptr, &dialog).pixmap(size, size));
        body.addWidget(&icon, 0, Qt::AlignTop);
        body.addSpacing(12);
    }
    QLabel message;
    message.setTextFormat(Qt::PlainText);
    message.setText(DisplayText(text));
    // The unwrapped size hint is as wide as the longest line: text up to 480 pixels keeps its
    // lines, and wider text wraps inside a fixed 480.
    if (message.sizeHint().width() > kWrapWidth) {
        message.setWordWrap(true);
        message.setFixedWidth(kWrapWidth);
    }
    body.addWidget(&message, 1, Qt::AlignVCenter);
    root.addSpacing(8);

    QHBoxLayout row;
    root.addLayout(&row);
    row.addStretch();
    // Stays mrNone unless a click runs; the lambdas below hold it by reference, which holds up
    // because clicks are handled inside exec().
    TModalResult answer = TModalResult::mrNone;
    std::vector<std::unique_ptr<QPushButton>> pushButtons;
    for (auto button : buttons) {
        // Each button sits behind a unique_ptr, so its address stays fixed while the vector grows;
        // the access-key map keeps that address.
        auto& push = *pushButtons.emplace_back(
            std::make_unique<QPushButton>(QString::fromStdString(ButtonCaption(button))));
        push.setMinimumWidth(kButtonWidth);
        QObject::connect(&push, &QPushButton::clicked, &dialog, [&answer, &dialog, button] {
            answer = ModalResultOf(button);
            dialog.accept();
        });
        row.addWidget(&push);
        if (auto key = AccessKeyOf(button)) dialog.SetAccessKey(*key, &push);
    }
    row.addStretch();
    // With no buttons there is no default, and only Escape or the close button end the box, which
    // then answers EscapeResult's mrNone.
    if (!pushButtons.empty()) {
        pushButtons.front()->setDefault(true);
        pushButtons.front()->setFocus();
    }

    // Only a click accepts the dialog; Escape and the close button reject it.
    if (dialog.exec() != QDialog::Accepted) return EscapeResult(buttons);
    return answer;
}

bool ShowInputBox(QWidget* parent, const std::string& caption, const std::string& prompt,
                  std::string& value) {
    QDialog dialog(parent, kBoxFlags);
    dialog.setWindowTitle(QString::fromStdString(caption));
    QVBoxLayout root(&dialog);
    root.setSizeConstraint(QLayout::SetFixedSize);
    FitCaption(dialog, root);

    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setText(DisplayText(prompt));
    root.addWidget(&label);
    QLineEdit edit(QString::fromStdString(value));
    edit.setMinimumWidth(kEditWidth);
    // The text starts selected, so typing replaces the old value.
    edit.selectAll();
    root.addWidget(&edit);
    root.addSpacing(8);

    QHBoxLayout row;
    root.addLayout(&row);
    row.addStretch();
    QPushButton ok(QString::fromStdString(ButtonCaption(TMsgDlgBtn::mbOK)));
    QPushButton cancel(QString::fromStdString(ButtonCaption(TMsgDlgBtn::mbCancel)));
    for (QPushButton* button : {&ok, &cancel}) {
        button->setMinimumWidth(kButtonWidth);
        row.addWidget(button);
    }
    ok.setDefault(true);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Focus goes to the edit, not to OK, so the user can type at once; Enter in the edit still
    // presses OK because OK is the default.
    edit.setFocus();

    if (dialog.exec() != QDialog::Accepted) return false;
    // value changes only here, after OK.
    value = edit.text().toStdString();
    return true;
}

}  // namespace platform::qt
