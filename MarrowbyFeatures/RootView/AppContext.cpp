/*
 * Holds the shared parts of the process and fills the gaps in them, so that windows and pages find
 * a builder for each page and settings tab. The window manager is made last in the constructor,
 * when the defaults are in place.
 */
#include "MarrowbyFeatures/RootView/AppContext.h"

#include "MarrowbyFeatures/Account/AccountSettings.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"

namespace marrowby {

// The walk is read from m_parts, since parts has already been moved from.
AppContext::AppContext(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_autoBrowse(m_parts.launch.walk) {
    PageFactory fallback = placeholderPages();
    if (!m_parts.pages.root) m_parts.pages.root = fallback.root;
    if (!m_parts.pages.card) m_parts.pages.card = fallback.card;
    if (!m_parts.pages.set) m_parts.pages.set = fallback.set;
    if (!m_parts.updatesTab) m_parts.updatesTab = [] { return new QWidget; };
    if (!m_parts.accountTab) {
        m_parts.accountTab = [this] { return new AccountSettings(*m_parts.model, m_parts.urls); };
    }
    // The model stops its own walk list at a sign-in wall; ours follows it.
    connect(m_parts.model, &AppModel::loginWallChanged, this, [this] {
        if (m_parts.model->loginWall()) m_autoBrowse.clear();
    });
    m_windows = new WindowManager(*this);
}

AppContext::~AppContext() {
    // Deleted in the body, while m_parts and the other members still exist for whatever it reaches
    // through the context.
    delete m_windows;
}

bool AppContext::updaterAvailable() const {
    return m_parts.updaterAvailable && m_parts.updaterAvailable();
}

void AppContext::checkForUpdates() const {
    if (m_parts.checkForUpdates) m_parts.checkForUpdates();
}

std::optional<LaunchRoute> AppContext::launchRoute() const {
    if (m_parts.model->route()) return m_parts.model->route();
    return m_parts.launch.route;
}

}  // namespace marrowby
