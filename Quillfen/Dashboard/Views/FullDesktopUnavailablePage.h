#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace quillfen {

class AppModel;

// The Dera Dovodov page of a module whose editor this build does not have yet: the module's title
// with a way out of Dera Dovodov, the module's progress and message lines while it has them, and a
// plain line saying that the editor is not available. The module's page keeps the two lines up to
// date from its model.
class FullDesktopUnavailablePage : public QWidget {
    Q_OBJECT

public:
    FullDesktopUnavailablePage(AppModel& model, const QString& title, const QString& systemImage,
        const QString& unavailableLine, QWidget* parent = nullptr);

    // The running work's progress text; hidden when none.
    void setActivity(const std::optional<QString>& activity);
    // The module's message for the user; hidden when none.
    void setMessage(const std::optional<QString>& message);
    // Shows `message` from now on, as it changes (the observable outlives the page).
    void followMessage(Observable<std::optional<std::string>>& message);

private:
    QLabel* m_activity = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace quillfen
