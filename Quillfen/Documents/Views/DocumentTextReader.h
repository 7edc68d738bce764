#pragma once

#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

namespace quillfen {

// A document's extraction report for reading: its headings as headings, the quoted text of the
// document as plain lines (without the quote marks), and a find row above it that counts the matches
// and steps through them, each shown where it is. Main thread only.
class DocumentTextReader final : public QWidget {
    Q_OBJECT

public:
    // Matches counted at the most; the count then reads "1 of 1000+".
    static constexpr int largestMatchCount = 1000;
    // The text box is never lower than this.
    static constexpr int smallestTextHeight = 240;

    explicit DocumentTextReader(QWidget* parent = nullptr);

    // Shows `report` (the extraction report's Markdown, or a sentence saying why it could not be read);
    // the search in the field is run again on it.
    void setReport(const QString& report);
    const QString& report() const { return m_report; }
    // Keeps the text box as high as `room` (the view the reader is seen in) less `reserve` pixels, and
    // at least `smallestTextHeight`.
    void followRoom(QWidget* room, int reserve);

    QLineEdit* findField() const { return m_find; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* matchLabel() const { return m_matches; }
    QTextEdit* textView() const { return m_text; }
    int matchCount() const { return static_cast<int>(m_found.size()); }
    // The match shown, counted from 0; -1 without matches.
    int currentMatch() const { return m_current; }
    // Steps to the next (`forward`) or the previous match, round the end.
    void step(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void showMatches();
    void fitRoom();

    QString m_report;
    QLineEdit* m_find = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_matches = nullptr;
    QTextEdit* m_text = nullptr;
    QWidget* m_room = nullptr;
    int m_reserve = 0;
    std::vector<std::pair<int, int>> m_found; // each match's start and length in the shown text
    bool m_moreFound = false; // more than `largestMatchCount`
    int m_current = -1;
};

} // namespace quillfen
