#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QCoreApplication>

namespace quillfen {

FullDesktopDocumentsView::FullDesktopDocumentsView(AppModel& model, QWidget* parent)
    : FullDesktopUnavailablePage(model, QCoreApplication::translate("FullDesktopDocumentsView", "Documents"),
        QStringLiteral("doc.text"),
        QCoreApplication::translate(
            "FullDesktopDocumentsView", "The documents archive is not available on this build yet."),
        parent)
{
    setObjectName(QStringLiteral("fullDesktopDocuments"));
    DocumentsModel& documents = model.documents();
    const auto refresh = [this, &documents] {
        setActivity(documents.isBusy.peek() ? std::optional<QString>(QString::fromStdString(documents.activity.peek()))
                                            : std::nullopt);
    };
    documents.isBusy.observe(this, refresh);
    documents.activity.observe(this, refresh);
    refresh();
    followMessage(documents.error);
}

} // namespace quillfen
