/*
 * Builds the editor's column of controls and keeps it in step with two stores: the editor model,
 * holding the recipe and export settings, and the view state, holding ink, text and line width.
 * User input runs from a widget through its callback into one of the two. Changes to the observed
 * model values come back through refresh(), which rewrites the widgets. The view state has no
 * observers here, so edits to it are announced through m_stateChanged. Widgets are either written
 * with signals blocked or watched through signals that fire for user input alone, so a refresh
 * does not come back as an edit.
 */
#include "Quillfen/ImageEditor/Views/ImageEditorControlPanel.h"

#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/Views/ImageMarkupGesture.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// QSlider positions are integers, so a row's range is cut into this many steps. A range of -15 to
// 15 moves by 0.003 per step.
constexpr int sliderResolution = 10000;

// The context name is part of the lookup key, so it has to match the one in the translation files.
// Qt returns the English text itself when it finds no translation.
QString text(const char* english)
{
    return QCoreApplication::translate("DesktopImageEditorModule", english);
}

QFont captionFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Plain text format keeps characters such as < or & in a translation from being read as markup.
// The font is derived from the parent, so captions scale with it.
QLabel* caption(const QString& words, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(words, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(captionFont(parent));
    if (secondary) {
        // Borrowing the palette's placeholder colour gives dimmed text that suits the theme in
        // force when the label is built.
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
        label->setPalette(colours);
    }
    return label;
}

QLabel* heading(const QString& words, QWidget* parent)
{
    auto* label = new QLabel(words, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The row starts with the value 0 and the handle at the low end, whatever the range, so the owner
// has to call setValue() before the row shows something meaningful. Both callbacks may stay empty,
// as they are tested before each call.
ImageEditorSliderRow::ImageEditorSliderRow(
    const QString& label, const QString& accessibleLabel, double low, double high, QWidget* parent)
    : QWidget(parent)
    , m_low(low)
    , m_high(high)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(label, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(captionFont(this));
    m_valueLabel = new QLabel(this);
    m_valueLabel->setTextFormat(Qt::PlainText);
    QFont digits = captionFont(this);
    // Fixed-width digits keep the number from shifting sideways while it changes. The style hint
    // picks a similar font where the named family is not installed.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_valueLabel->setFont(digits);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(m_valueLabel);
    stack->addLayout(line);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, sliderResolution);
    m_slider->setAccessibleName(accessibleLabel);
    stack->addWidget(m_slider);
    // Every movement by the user changes the value; letting go (or a click or key on the track, which is
    // over at once) ends the drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
        // actionTriggered arrives after the slider position has moved but before value() is
        // updated, so reading value() here would lag one movement behind.
        m_value = fromPosition(m_slider->sliderPosition());
        showValue();
        if (onChange) {
            onChange(m_value);
        }
        // While the handle is held, the release is left to sliderReleased below. Without this test
        // each movement of a drag would end the edit and split it into many.
        if (!m_slider->isSliderDown() && onRelease) {
            onRelease();
        }
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (onRelease) {
            onRelease();
        }
    });
    showValue();
}

// Maps a position linearly onto the range. With -4000 to 4000, position 6250 gives -4000 + 8000 *
// 6250 / 10000 = 1000. The range is a double, so the division does not truncate.
double ImageEditorSliderRow::fromPosition(int position) const
{
    return m_low + (m_high - m_low) * position / sliderResolution;
}

void ImageEditorSliderRow::setValue(double value)
{
    m_value = value;
    const QSignalBlocker blocker(m_slider);
    // An empty range or a value that is not a number makes this fraction non-finite. It is
    // replaced by 0 before the clamp, since std::clamp would let NaN through and rounding NaN
    // gives no usable integer.
    const double fraction = (value - m_low) / (m_high - m_low);
    m_slider->setValue(static_cast<int>(
        std::lround(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * sliderResolution)));
    showValue();
}

void ImageEditorSliderRow::showValue()
{
    m_valueLabel->setText(QLocale().toString(m_value, 'f', 2));
}

// The panel keeps references to the editor and the view state, so both must outlive it.
// stateChanged is called without a test and must not be empty.
ImageEditorControlPanel::ImageEditorControlPanel(
    ImageEditorModel& editor, ImageEditorViewState& state, std::function<void()> stateChanged, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
    , m_stateChanged(std::move(stateChanged))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 6, 0);
    stack->setSpacing(12);

    // Ties one recipe field to a slider. Movements go to setValue() and the release to
    // commitEdit(), which closes the edit. The entry in m_rows is what lets refresh() and row()
    // find the slider; a row left out of it would not follow the recipe. The field is captured by
    // value because the callback outlives this call.
    const auto sliderRow = [&](const char* label, ImageRecipeField field, double low, double high) {
        auto* row = new ImageEditorSliderRow(text(label), QString::fromLatin1(label), low, high, this);
        row->onChange = [this, field](double value) { m_editor.setValue(value, field); };
        row->onRelease = [this] { m_editor.commitEdit(); };
        m_rows.emplace_back(field, row);
        stack->addWidget(row);
    };

    stack->addWidget(heading(text("Transform"), this));
    auto* rowA = new QHBoxLayout;
    rowA->addWidget(button(text("Rotate ↺"), [this] { m_editor.rotateLeft(); }));
    rowA->addWidget(button(text("Reset crop"), [this] { m_editor.resetCrop(); }));
    stack->addLayout(rowA);
    auto* rowB = new QHBoxLayout;
    rowB->addWidget(button(text("Flip H"), [this] { m_editor.flipHorizontal(); }));
    rowB->addWidget(button(text("Flip V"), [this] { m_editor.flipVertical(); }));
    stack->addLayout(rowB);
    sliderRow("Straighten", ImageRecipeField::angle, -15, 15);
    stack->addWidget(caption(text("Choose Crop, then drag over the image."), true, this));
    stack->addWidget(divider(this));

    stack->addWidget(heading(text("Adjustments"), this));
    sliderRow("Exposure", ImageRecipeField::exposure, -3, 3);
    sliderRow("Contrast", ImageRecipeField::contrast, 0, 2);
    sliderRow("Vibrance", ImageRecipeField::vibrance, -1, 1);
    sliderRow("Shadows", ImageRecipeField::shadows, -1, 1);
    sliderRow("Highlights", ImageRecipeField::highlights, 0, 1);
    sliderRow("Temperature", ImageRecipeField::temperature, -4000, 4000);
    sliderRow("Tint", ImageRecipeField::tint, -150, 150);
    sliderRow("Sharpen", ImageRecipeField::sharpness, 0, 2);

    m_disclosure = new QToolButton(this);
    m_disclosure->setText(text("RGB curves"));
    m_disclosure->setCheckable(true);
    m_disclosure->setChecked(false);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    stack->addWidget(m_disclosure);
    m_curvesBox = new QWidget(this);
    auto* curves = new QVBoxLayout(m_curvesBox);
    curves->setContentsMargins(8, 0, 0, 0);
    curves->setSpacing(4);
    const char* channels[] = {"Master", "Red", "Green", "Blue"};
    // Points are added channel by channel, so a point's place in m_curves is c * 5 + p: Green
    // point 4 has c = 2 and p = 3 and sits at 13. refresh() and curvePoint() compute the same
    // index, so changing the order or the counts means changing them too.
    for (int c = 0; c < 4; ++c) {
        curves->addWidget(caption(text(channels[c]), false, m_curvesBox));
        for (int p = 0; p < 5; ++p) {
            const QString accessible = text("%1 curve point %2").arg(text(channels[c])).arg(p + 1);
            auto* point = new ImageEditorSliderRow(QString::number(p + 1), accessible, 0, 1, m_curvesBox);
            // Curve points have no ImageRecipeField, so this handler does the steps itself: open
            // the edit, change the recipe, then ask for a render. beginEdit() has to come before
            // the change, and the release below commits it.
            point->onChange = [this, c, p](double value) {
                m_editor.beginEdit();
                m_editor.recipe.mutate([&](ImageEditRecipe& recipe) {
                    // Only a grade of the usual shape is written; nothing outside its values is touched.
                    if (static_cast<int>(recipe.color.curves.size()) > c
                        && static_cast<int>(recipe.color.curves[static_cast<std::size_t>(c)].size()) > p) {
                        recipe.color.curves[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] = value;
                    }
                });
                m_editor.scheduleRender();
            };
            point->onRelease = [this] { m_editor.commitEdit(); };
            m_curves.push_back(point);
            curves->addWidget(point);
        }
    }
    // toggled fires on a change of state, not for the initial one, so the box is hidden by hand to
    // match the unchecked button.
    m_curvesBox->setVisible(false);
    stack->addWidget(m_curvesBox);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_curvesBox->setVisible(open);
    });
    stack->addWidget(divider(this));

    stack->addWidget(heading(text("Markup"), this));
    auto* colorRow = new QHBoxLayout;
    auto* colorLabel = new QLabel(text("Color"), this);
    colorLabel->setTextFormat(Qt::PlainText);
    colorRow->addWidget(colorLabel);
    colorRow->addStretch(1);
    // The button carries no text: refresh() paints it in the current ink through a style sheet,
    // and the accessible name tells screen readers what it is.
    m_color = new QPushButton(this);
    m_color->setFixedSize(40, 20);
    m_color->setAccessibleName(text("Color"));
    connect(m_color, &QPushButton::clicked, this, [this] {
        // The dialog blocks until it is closed and returns an invalid colour on cancel, in which
        // case the ink stays as it was.
        const QColor chosen = QColorDialog::getColor(m_state.ink, this, text("Color"));
        if (chosen.isValid()) {
            m_state.ink = chosen;
            m_stateChanged();
        }
    });
    colorRow->addWidget(m_color);
    stack->addLayout(colorRow);
    m_text = new QLineEdit(m_state.text, this);
    m_text->setPlaceholderText(text("Text to place"));
    m_text->setAccessibleName(text("Text to place"));
    // textChanged also fires for text set by code, which is why setText() is wrapped in a blocker
    // both here and in refresh().
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& words) {
        const std::string utf8 = words.toStdString();
        if (userPerceivedLength(utf8) > ImageMarkup::maximumTextLength) {
            const QString kept = QString::fromStdString(userPerceivedPrefix(utf8, ImageMarkup::maximumTextLength));
            // Without the blocker, writing the shortened text would run this handler again from
            // within itself. As the signal is held back, the state is set directly on the next
            // lines.
            const QSignalBlocker blocker(m_text);
            m_text->setText(kept);
            m_state.text = kept;
        } else {
            m_state.text = words;
        }
        m_stateChanged();
    });
    stack->addWidget(m_text);
    // The line width belongs to the view state and not to the recipe, so there is no edit to
    // commit and onRelease stays empty.
    m_stroke = new ImageEditorSliderRow(
        text("Stroke / text size"), QStringLiteral("Stroke / text size"), 0.002, 0.025, this);
    m_stroke->onChange = [this](double value) {
        m_state.lineWidth = value;
        m_stateChanged();
    };
    stack->addWidget(m_stroke);
    stack->addWidget(
        caption(text("Select a markup tool and drag on the image. Text is placed at the start point."), true, this));
    stack->addWidget(button(text("Clear markup"), [this] { m_editor.clearMarkup(); }));
    stack->addWidget(divider(this));

    stack->addWidget(heading(text("Export"), this));
    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new QLabel(text("Format"), this);
    formatLabel->setTextFormat(Qt::PlainText);
    formatRow->addWidget(formatLabel);
    m_format = new QComboBox(this);
    m_format->addItems({text("PNG"), text("JPEG")});
    m_format->setAccessibleName(text("Format"));
    // activated fires for a choice by the user, not for setCurrentIndex() in refresh(). Index 1 is
    // JPEG by the order of the items above.
    connect(m_format, &QComboBox::activated, this, [this](int index) { m_editor.jpeg = index == 1; });
    formatRow->addWidget(m_format, 1);
    stack->addLayout(formatRow);
    auto* widthRow = new QHBoxLayout;
    auto* widthLabel = new QLabel(text("Width"), this);
    widthLabel->setTextFormat(Qt::PlainText);
    widthRow->addWidget(widthLabel);
    widthRow->addStretch(1);
    m_width = new QLineEdit(this);
    m_width->setFixedWidth(90);
    m_width->setPlaceholderText(text("Pixels"));
    m_width->setAccessibleName(text("Pixels"));
    // textEdited ignores text set by refresh(). Input is read in the user's locale, so "1,920" in
    // English gives 1920. An empty or unreadable field leaves the export width unchanged.
    connect(m_width, &QLineEdit::textEdited, this, [this](const QString& digits) {
        bool ok = false;
        const int value = QLocale().toInt(digits, &ok);
        if (ok) {
            m_editor.chooseExportWidth(value);
        }
    });
    widthRow->addWidget(m_width);
    stack->addLayout(widthRow);
    stack->addWidget(caption(text("Height follows the edited aspect ratio."), false, this));
    m_quality = new ImageEditorSliderRow(text("Quality"), QStringLiteral("Quality"), 0.1, 1, this);
    // Quality is an export setting outside the recipe, so it is written straight to the model with
    // no commit.
    m_quality->onChange = [this](double value) { m_editor.quality = value; };
    stack->addWidget(m_quality);
    stack->addWidget(button(text("Export…"), [this] { m_editor.exportImage(); }));
    stack->addWidget(button(text("Reset all edits"), [this] { m_editor.resetAll(); }));
    stack->addStretch(1);

    // This has to stay last: refresh() uses the widgets created above without null tests. The
    // explicit call fills them for the first time.
    const auto follow = [this] { refresh(); };
    m_editor.recipe.observe(this, follow);
    m_editor.jpeg.observe(this, follow);
    m_editor.exportWidth.observe(this, follow);
    m_editor.quality.observe(this, follow);
    refresh();
}

// The action is moved into the connection because it runs long after this call returns. It is
// called without a test, so it must not be empty.
QPushButton* ImageEditorControlPanel::button(const QString& title, std::function<void()> action)
{
    auto* pushButton = new QPushButton(title, this);
    connect(pushButton, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return pushButton;
}

// Gives null for a field without a slider in this panel, so callers have to check the result.
ImageEditorSliderRow* ImageEditorControlPanel::row(ImageRecipeField field) const
{
    for (const auto& [f, row] : m_rows) {
        if (f == field) {
            return row;
        }
    }
    return nullptr;
}

// Runs after a change to the recipe or an export setting, including changes made by the panel's
// own sliders. Recipe and curve sliders that are held down are skipped, so the handle is not moved
// under the user's pointer during a drag.
void ImageEditorControlPanel::refresh()
{
    const ImageEditRecipe& recipe = m_editor.recipe.peek();
    for (const auto& [field, row] : m_rows) {
        if (!row->slider()->isSliderDown()) {
            row->setValue(recipeField(recipe, field));
        }
    }
    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 5; ++p) {
            ImageEditorSliderRow* point = m_curves[static_cast<std::size_t>(c * 5 + p)];
            const auto& curves = recipe.color.curves;
            const bool present = static_cast<int>(curves.size()) > c
                && static_cast<int>(curves[static_cast<std::size_t>(c)].size()) > p;
            // A point the recipe does not contain is disabled rather than shown with an invented
            // value, and the size checks keep the read below within bounds.
            point->setEnabled(present);
            if (present && !point->slider()->isSliderDown()) {
                point->setValue(curves[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)]);
            }
        }
    }
    m_color->setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray; border-radius: 3px;")
                               .arg(m_state.ink.name(QColor::HexRgb)));
    // setText() moves the cursor to the end, so an unchanged text is left alone; otherwise typing
    // in the middle of a word would throw the cursor out of place.
    if (m_text->text() != m_state.text) {
        const QSignalBlocker blocker(m_text);
        m_text->setText(m_state.text);
    }
    m_stroke->setValue(m_state.lineWidth);
    m_format->setCurrentIndex(m_editor.jpeg.peek() ? 1 : 0);
    // Rewriting a focused field would disturb half-typed input, such as "19" on the way to 1920.
    if (!m_width->hasFocus()) {
        m_width->setText(QLocale().toString(m_editor.exportWidth.peek()));
    }
    // The quality row is shown for JPEG alone, but its value is kept current while hidden, so it
    // is right as soon as the format changes.
    m_quality->setVisible(m_editor.jpeg.peek());
    m_quality->setValue(m_editor.quality.peek());
}

} // namespace quillfen
