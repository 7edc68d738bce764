#pragma once

// One registered section of the Settings window, built on its own over a model, as the window's
// Desktop tab builds it; the addresses its links open are collected instead of reaching a browser.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string_view>
#include <vector>

namespace quillfen::testing {

struct SettingsSectionHost {
    SettingsSectionHost(AppModel& model, DesktopSettingsCategory category, std::string_view title)
    {
        services.openURL = [this](const QUrl& url) { opened.push_back(url); };
        section = std::make_unique<QWidget>();
        new QVBoxLayout(section.get());
        for (const auto& registration : registeredSettingsSections(category)) {
            if (registration.title == title) {
                registration.build(SettingsPageContext{model, state, services}, section.get());
                built = true;
            }
        }
    }
    ~SettingsSectionHost() { section.reset(); }

    template <typename T> T* control(const char* name) const
    {
        return section->findChild<T*>(QString::fromLatin1(name));
    }

    SettingsWindowState state;
    SettingsWindowServices services;
    std::vector<QUrl> opened;
    std::unique_ptr<QWidget> section;
    bool built = false;
};

} // namespace quillfen::testing
