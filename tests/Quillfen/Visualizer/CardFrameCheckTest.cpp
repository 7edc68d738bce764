// The card frame check that the card pictures rely on: it finds controls outside their card or their
// holder, rows squeezed below their content and labels whose text is cut, and passes a card that fits.
#include "tests/support/CardFrameCheck.h"

#include "VisualizerTestSupport.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace quillfen::visualizer_testing {

namespace {

// Puts each problem on a line of its own, so a case can search the whole report for one phrase. No
// problems give an empty string, which the fitting cards are compared with.
std::string joined(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        text += problem + "\n";
    return text;
}

} // namespace

TEST(CardFrameCheck, FindsCutTextAndControlsOutsideTheirHolder)
{
    // A widget can't be made before the application object exists, so this comes before the first
    // QLabel or QWidget.
    visualizertesting::ensureApplication();
    struct Case {
        const char* name;
        // Fills a card that is sized but not yet shown. Widgets are parented to the card, or to a
        // holder in it, and go when it goes.
        std::function<void(QWidget& card, QVBoxLayout& rows)> build;
        const char* expected; // a part of the problem reported; empty when the card fits
    };
    const QString words = QStringLiteral("COLUMNS and more words than fit");
    const Case cases[] = {
        {"labels that fit",
            [](QWidget& card, QVBoxLayout& rows) {
                auto* ready = new QLabel(QStringLiteral("Ready"), &card);
                ready->setTextFormat(Qt::PlainText);
                rows.addWidget(ready);
                auto* wrapped = new QLabel(QStringLiteral("A line that wraps onto a second one"), &card);
                wrapped->setTextFormat(Qt::PlainText);
                // With wrapping, a text wider than the label is no fault as long as the label is
                // high enough for its lines.
                wrapped->setWordWrap(true);
                rows.addWidget(wrapped);
            },
            ""},
        {"a label narrower than its text",
            [&](QWidget& card, QVBoxLayout& rows) {
                auto* label = new QLabel(words, &card);
                label->setTextFormat(Qt::PlainText);
                // The layout would give the label nearly the whole card width. The fixed 40 px
                // keeps it too narrow for the 31 characters.
                label->setFixedWidth(40);
                rows.addWidget(label);
            },
            "cuts its text"},
        {"a label lower than its line",
            [](QWidget& card, QVBoxLayout& rows) {
                auto* label = new QLabel(QStringLiteral("COLUMNS"), &card);
                label->setTextFormat(Qt::PlainText);
                label->setFixedHeight(5);
                rows.addWidget(label);
            },
            "cuts its text"},
        {"a wrapping label lower than its lines",
            [&](QWidget& card, QVBoxLayout& rows) {
                // Three copies make 93 characters, which need several lines in a 240 px card. The
                // report expected here speaks of the height, unlike the one for single-line
                // labels.
                auto* label = new QLabel(words + words + words, &card);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setFixedHeight(12);
                rows.addWidget(label);
            },
            "px of height for its text"},
        {"a label squeezed by a holder too low for it",
            [](QWidget& card, QVBoxLayout& rows) {
                auto* holder = new QWidget(&card);
                // The fixed height overrides what the holder's layout asks for, so the label is
                // squeezed without any size of its own being set.
                holder->setFixedHeight(8);
                auto* inner = new QVBoxLayout(holder);
                inner->setContentsMargins(0, 0, 0, 0);
                auto* caption = new QLabel(QStringLiteral("COLUMNS"), holder);
                caption->setTextFormat(Qt::PlainText);
                inner->addWidget(caption);
                rows.addWidget(holder);
            },
            "cuts its text"},
        {"a custom row squeezed below its own minimum",
            [](QWidget& card, QVBoxLayout& rows) {
                auto* holder = new QWidget(&card);
                holder->setFixedHeight(8);
                auto* inner = new QVBoxLayout(holder);
                inner->setContentsMargins(0, 0, 0, 0);
                auto* row = new QWidget(holder);
                auto* rowLayout = new QVBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                auto* tall = new QWidget(row);
                // The row has no text, so its minimum comes only from this child: 30 px plus
                // margins of 0 gives the 30 px in the expected report, against 8 px available.
                tall->setMinimumHeight(30);
                rowLayout->addWidget(tall);
                inner->addWidget(row);
                rows.addWidget(holder);
            },
            "is squeezed below the 30 px"},
        {"a control outside its holder but inside the card",
            [](QWidget& card, QVBoxLayout& rows) {
                auto* holder = new QWidget(&card);
                holder->setFixedHeight(20);
                rows.addWidget(holder);
                auto* stray = new QWidget(holder);
                // No layout manages this widget. It ends at 14 + 10 = 24 px, 4 px below its 20 px
                // holder, but still well within the 120 px card.
                stray->setGeometry(0, 14, 10, 10);
            },
            "reaches outside"},
    };
    // A card shown whole in its own window fits; one whose holder shows only part of it does not.
    {
        QWidget holder;
        holder.resize(240, 60);
        QWidget card(&holder);
        // The card is 120 px high in a 60 px window, so its lower half can't be seen.
        card.setGeometry(0, 0, 240, 120);
        holder.show();
        visualizertesting::processEvents();
        EXPECT_NE(joined(quillfen::testing::cardFrameProblems(&card, nullptr)).find("is cut to"), std::string::npos);
        card.setGeometry(0, 0, 240, 60);
        visualizertesting::processEvents();
        EXPECT_EQ(joined(quillfen::testing::cardFrameProblems(&card, nullptr)), "");
    }
    for (const Case& c : cases) {
        QWidget card;
        card.resize(240, 120);
        auto* rows = new QVBoxLayout(&card);
        c.build(card, *rows);
        // Takes up the spare height, so the rows keep their own heights instead of being spread
        // over the 120 px.
        rows->addStretch(1);
        card.show();
        visualizertesting::processEvents();
        const std::string problems = joined(quillfen::testing::cardFrameProblems(&card, &card));
        // An empty phrase is found in every string, so a fitting card has to be compared whole; a
        // search would pass whatever was reported.
        if (std::string(c.expected).empty())
            EXPECT_EQ(problems, "") << c.name;
        else
            EXPECT_NE(problems.find(c.expected), std::string::npos) << c.name << ":\n" << problems;
    }
}

} // namespace quillfen::visualizer_testing
