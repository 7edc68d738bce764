#pragma once

// Every widget suite's check that no label, message box or tool tip the program shows leaves its format
// for Qt to guess: a label told nothing takes a text that starts with something like a tag for markup,
// and a title from a feed, a place or the assistant's words would be laid out as a heading, a link or a
// table. Installed on the widget suites' application (QtWidgetTestApplication.h), it fails the running
// test when
// - a label is shown with `Qt::AutoText` (a label that shows a picture alone is left alone), or a
//   message box is;
// - a widget is given a tool tip, or a message box is shown with an informative text, that Qt would read
//   as markup and that does not open with "<qt>", the form `displayTextForAutoFormat` gives text from
//   outside that holds a '<'.
// Qt's own dialogs and its tool tip's label are not the program's and are left alone.

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillfen::testing {

class ShownTextFormatGuard final : public QObject {
public:
    using QObject::QObject;

    // Where a widget stands among its parents, for the failure's message.
    static QString path(const QObject* object)
    {
        QString where;
        for (; object != nullptr; object = object->parent()) {
            const QString name
                = object->objectName().isEmpty() ? QString() : QStringLiteral("#") + object->objectName();
            where.prepend(QString::fromLatin1(object->metaObject()->className()) + name
                + (where.isEmpty() ? QString() : QStringLiteral(" > ")));
        }
        return where;
    }

    static bool isQtsOwn(const QWidget* widget)
    {
        if (widget->inherits("QTipLabel")) {
            return true;
        }
        for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
            if (w->inherits("QFileDialog") || w->inherits("QColorDialog") || w->inherits("QFontDialog")
                || w->inherits("QMessageBox")) {
                return true; // a message box is judged by its own format
            }
        }
        return false;
    }

    // Qt would lay the text out as markup, and it is not the form `displayTextForAutoFormat` makes.
    static bool readAsUndeclaredMarkup(const QString& text)
    {
        return Qt::mightBeRichText(text) && !text.startsWith(QLatin1String("<qt>"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr) {
                if (box->textFormat() == Qt::AutoText) {
                    ADD_FAILURE() << "A message box is shown with its text format left for Qt to guess: "
                                  << path(box).toStdString() << " \"" << box->text().toStdString() << "\"";
                }
                if (readAsUndeclaredMarkup(box->informativeText())) {
                    ADD_FAILURE() << "A message box's informative text would be read as markup (give text from "
                                     "outside through displayTextForAutoFormat): "
                                  << path(box).toStdString() << " \"" << box->informativeText().toStdString() << "\"";
                }
            }
            if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->textFormat() == Qt::AutoText
                && !isQtsOwn(label) && (!label->text().isEmpty() || (label->pixmap().isNull() && !label->movie()))) {
                ADD_FAILURE() << "A label is shown with its text format left for Qt to guess (say Qt::PlainText, or "
                                 "Qt::RichText for markup of the program's own): "
                              << path(label).toStdString() << " \"" << label->text().toStdString() << "\"";
            }
        } else if (event->type() == QEvent::ToolTipChange && !isQtsOwn(widget)) {
            const QString tip = widget->toolTip();
            if (readAsUndeclaredMarkup(tip)) {
                ADD_FAILURE()
                    << "A tool tip would be read as markup (give text from outside through displayTextForAutoFormat): "
                    << path(widget).toStdString() << " \"" << tip.toStdString() << "\"";
            }
        }
        return false;
    }
};

// Installs the guard on the application, once.
inline void installShownTextFormatGuard(QObject* application)
{
    static ShownTextFormatGuard* guard = nullptr;
    if (guard == nullptr || guard->parent() != application) {
        guard = new ShownTextFormatGuard(application);
        application->installEventFilter(guard);
    }
}

} // namespace quillfen::testing
