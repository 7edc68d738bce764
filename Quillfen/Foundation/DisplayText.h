#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace quillfen {

// What a shown text is: running text (a note, a post, a description); a title (an event's, an
// episode's, a feed's, a document's), which also loses its invisible characters; or the text of a
// one-line field the user may edit, its own paragraph, which only loses its overrides (an edit saves
// what the field holds, so nothing is added to it).
enum class DisplayTextKind { text, title, field };

// A text as a card shows it, so that its directional controls cannot make it read as another text or
// reach the text around it; the stored text is never changed, only what is shown:
// - the directional overrides (U+202D, U+202E), which turn a run around letter by letter, are left out,
//   with the pop that closed them;
// - each line is an isolated paragraph of its own: an embedding or isolate left open is closed at the
//   end of its line, a pop or isolate end that closes nothing is left out, and a line that still holds
//   directional controls, or right-to-left letters, is wrapped in a first-strong isolate (U+2068 ...
//   U+2069) so that it does not reorder what a view puts beside it;
// - in a title, the invisible characters (zero-width space and non-joiner/joiner outside a word,
//   word joiner, byte-order mark, direction marks, soft hyphen) are left out.
// A text without any of these (every left-to-right text) comes back as it is.
QString displayText(QStringView text, DisplayTextKind kind = DisplayTextKind::text);

// `displayText` of UTF-8 text.
QString displayText(const std::string& text, DisplayTextKind kind = DisplayTextKind::text);

// Text from outside for a place that guesses its format, a tool tip or a message box's informative text,
// which take a text that starts with something like a tag for markup: `displayText` of it, and where it
// holds a '<' the same text in markup of its own, escaped and kept on its lines (and its spaces), opened
// with "<qt>", so that it reads as it is written; a long line still wraps where the place wraps its text.
// Every such text the program gives is either without markup or this.
QString displayTextForAutoFormat(QStringView text, DisplayTextKind kind = DisplayTextKind::text);
QString displayTextForAutoFormat(const std::string& text, DisplayTextKind kind = DisplayTextKind::text);

// Text from outside for a button or a menu item, which take a '&' for the mark of their shortcut key:
// `displayText` of it with each '&' doubled, so that "Rock & Roll" reads as it is written.
QString displayButtonText(QStringView text, DisplayTextKind kind = DisplayTextKind::title);
QString displayButtonText(const std::string& text, DisplayTextKind kind = DisplayTextKind::title);

} // namespace quillfen
