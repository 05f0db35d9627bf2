// The price market, a card's condition and the grading companies.
#pragma once

#include "MarrowbyCore/JSON/RawEnum.h"

#include <string_view>

namespace marrowby {

enum class Market { us, eu, jp };
enum class Condition { nm, lp, mp, hp, dmg };
enum class Grader { psa, bgs, cgc, sgc, tag, ace };

template <>
struct EnumTraits<Market> {
    static constexpr std::string_view name = "Market";
    static constexpr std::array<std::pair<Market, std::string_view>, 3> cases{{
        {Market::us, "US"},
        {Market::eu, "EU"},
        {Market::jp, "JP"},
    }};
};

template <>
struct EnumTraits<Condition> {
    static constexpr std::string_view name = "Condition";
    static constexpr std::array<std::pair<Condition, std::string_view>, 5> cases{{
        {Condition::nm, "NM"},
        {Condition::lp, "LP"},
        {Condition::mp, "MP"},
        {Condition::hp, "HP"},
        {Condition::dmg, "DMG"},
    }};
};

template <>
struct EnumTraits<Grader> {
    static constexpr std::string_view name = "Grader";
    static constexpr std::array<std::pair<Grader, std::string_view>, 6> cases{{
        {Grader::psa, "PSA"},
        {Grader::bgs, "BGS"},
        {Grader::cgc, "CGC"},
        {Grader::sgc, "SGC"},
        {Grader::tag, "TAG"},
        {Grader::ace, "ACE"},
    }};
};

constexpr std::string_view label(Market market) {
    switch (market) {
        case Market::us:
            return "US market";
        case Market::eu:
            return "EU market";
        case Market::jp:
            return "Japan market";
    }
    return {};
}

constexpr std::string_view defaultCurrency(Market market) {
    switch (market) {
        case Market::us:
            return "USD";
        case Market::eu:
            return "EUR";
        case Market::jp:
            return "JPY";
    }
    return {};
}

constexpr std::string_view label(Condition condition) {
    switch (condition) {
        case Condition::nm:
            return "Near Mint";
        case Condition::lp:
            return "Lightly Played";
        case Condition::mp:
            return "Moderately Played";
        case Condition::hp:
            return "Heavily Played";
        case Condition::dmg:
            return "Damaged";
    }
    return {};
}

}  // namespace marrowby
