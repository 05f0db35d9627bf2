// The compact set list: one game's sets grouped under series or release-year headings, with a
// picker that switches the game.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace marrowby {

// The list loads on every appearance and on every change of game; an answer applies only while
// its game is still the chosen one.
class SetsView final : public NavPage {
    Q_OBJECT
public:
    SetsView(const PageEnv& env, std::string game, QWidget* parent = nullptr);
    ~SetsView() override;

    struct Group {
        std::string heading;
        std::vector<CardSet> sets;
    };
    // Headings in order of first appearance: the series, else the release year (the whole date
    // when shorter), else "Other"; a present empty text is a heading. Nothing is sorted.
    [[nodiscard]] static std::vector<Group> groups(const std::vector<CardSet>& sets);

    [[nodiscard]] const std::string& game() const { return m_game; }
    void setGame(const std::string& game);
    [[nodiscard]] const std::vector<CardSet>& sets() const { return m_sets; }
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }
    [[nodiscard]] QComboBox* picker() const { return m_picker; }
    // The picker's games: those with cards, in the model's order.
    [[nodiscard]] std::vector<std::string> pickerSlugs() const;

    void loadSets();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    PageEnv m_env;
    std::string m_game;
    std::vector<CardSet> m_sets;
    std::optional<LoadFailure> m_failure;
    KeyedTask<std::string, std::vector<CardSet>> m_load;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QComboBox* m_picker = nullptr;
};

}  // namespace marrowby
