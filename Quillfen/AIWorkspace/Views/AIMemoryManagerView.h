#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> and <concepts> (reached through the
// session's headers) before them.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUuid>

class QPlainTextEdit;

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

// The "AI Memory" sheet: the structured memories the assistant keeps across conversations, to
// search, edit, pin or unpin and forget, with a footer of memory statistics and the size of the
// memory context of the last request. It shows what the session holds and changes nothing itself:
// every change is an operation of the session, and the rows and footer follow the session's
// properties. Its own state (search text, the row being edited and its text) lives as long as the
// sheet.
class AIMemoryManagerView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 500;
    static constexpr int saveMinimumCharacters = 3;

    explicit AIMemoryManagerView(AIMemoryManagerSession& session, QWidget* parent = nullptr);
    ~AIMemoryManagerView() override;

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const std::optional<QUuid>& editingID() const { return m_editingID; }
    const QString& editDraft() const { return m_editDraft; }
    void setEditDraft(const QString& text);

    // The session's items whose value or kind name contains the trimmed search text (all of them for
    // an empty one), in the session's order.
    std::vector<AIMemoryItem> filteredItems() const;

    // The controls' actions.
    void beginEditing(const AIMemoryItem& item);
    void cancelEditing();
    // "Save": hands the edit text, untrimmed, to the session.
    void saveEditing();
    bool canSave() const;
    void togglePinned(const AIMemoryItem& item);
    void forget(const AIMemoryItem& item);

    // For the windows that host the sheet and for tests.
    QLineEdit* searchField() const { return m_searchField; }
    QWidget* emptyState() const { return m_emptyState; }
    QPushButton* doneButton() const { return m_doneButton; }
    // The row of a memory while it is listed, or null.
    QWidget* row(const QUuid& id) const;
    QStringList footerTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    // A memory's row: its widget, whether it edits, its kind and what changes in place.
    struct MemoryRow {
        QWidget* widget = nullptr;
        bool editing = false;
        AIMemoryKind kind{};
        QHBoxLayout* kindLine = nullptr;
        QLabel* pinnedMark = nullptr;
        QLabel* value = nullptr;
        QLabel* updated = nullptr;
        QToolButton* pin = nullptr;
    };
    MemoryRow buildRow(const AIMemoryItem& item);
    void updateRow(MemoryRow& row, const AIMemoryItem& item);
    void removeRow(const MemoryRow& row);
    // Brings the rows to the memories listed, keeping the row of each memory that stays.
    void updateRows();
    void showEditValue(QPlainTextEdit& editor);
    void takeEditorChange(const QPlainTextEdit& editor);
    void refreshFooter();

    AIMemoryManagerSession& m_session;
    QString m_searchText;
    std::optional<QUuid> m_editingID;
    QString m_editDraft;
    // The memory's text being edited, byte for byte, and the editor's text when it last showed it.
    std::string m_editValue;
    QString m_editorShown;
    TaskHandle m_refreshTask;

    QPushButton* m_doneButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_listPage = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::map<QUuid, MemoryRow> m_rowWidgets;
    QPointer<QPushButton> m_saveButton;
    QLabel* m_activeCount = nullptr;
    QLabel* m_pinnedCount = nullptr;
    QLabel* m_databaseSize = nullptr;
    QLabel* m_lastRequest = nullptr;
};

// The byte count as the system's file-size formatter writes it ("Zero KB", "512 bytes", "12 KB",
// "1.2 MB", "3.45 GB"; decimal units).
QString formatFileByteCount(std::int64_t bytes);

} // namespace quillfen
