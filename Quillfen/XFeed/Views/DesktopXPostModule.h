#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/XFeed/XPostFeed.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DesktopModuleTitle;
class HttpTransport;
class XPostCardModel;

// The X posts card: the followed hashtag and account in its header with the refresh button, the
// latest posts in a fixed-height list (avatar, author, text, relative time; a click opens the post on
// the website), its messages, and a footer with the update time or the last refresh's error. Its
// state and refresh live in XPostCardModel; avatars are loaded through `transport` (https only).
class DesktopXPostModule final : public QWidget {
    Q_OBJECT

public:
    using OpenURL = std::function<void(const std::string&)>;

    // Without `transport` the card uses the network; without `openURL` the system opens the links.
    DesktopXPostModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale,
        std::shared_ptr<HttpTransport> transport = nullptr, OpenURL openURL = nullptr, QWidget* parent = nullptr);
    ~DesktopXPostModule() override;

    XPostCardModel& cardModel() { return *m_card; }
    QSize sizeHint() const override;

    // "12 sec", "5 min", "3 hr, 4 min", "2 days, 1 hr": how long ago `then` was, as the post rows show it.
    static QString relativeTimeText(Date then, Date now);

    // The avatar of an address once it has loaded (null before, and for an address that failed).
    QPixmap avatar(const std::string& url) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshControls();
    // Brings the rows to the posts shown, keeping the row of each post that stays.
    void updateList();
    void updateRelativeTimes();
    void loadAvatar(const std::string& url);
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;
    QRectF middleRect() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::shared_ptr<HttpTransport> m_transport;
    XPostCardModel* m_card;
    DesktopModuleTitle* m_title = nullptr;
    QString m_titleText;
    QToolButton* m_refresh;
    QPushButton* m_retry;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    std::vector<QWidget*> m_rows;
    std::vector<QWidget*> m_dividers;
    QTimer* m_relativeTimer;
    std::map<std::string, QPixmap> m_avatars;
    std::set<std::string> m_requestedAvatars;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
