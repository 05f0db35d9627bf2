#include "MarrowbyUI/Theme/Appearance.h"

namespace marrowby {

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance;  // lives as long as the process
    return *instance;
}

void Appearance::setReduceMotion(bool on) {
    if (m_reduceMotion == on) return;
    m_reduceMotion = on;
    emit changed();
}

void Appearance::setReduceTransparency(bool on) {
    if (m_reduceTransparency == on) return;
    m_reduceTransparency = on;
    emit changed();
}

void Appearance::setIncreasedContrast(bool on) {
    if (m_increasedContrast == on) return;
    m_increasedContrast = on;
    emit changed();
}

void Appearance::reset() {
    setReduceMotion(false);
    setReduceTransparency(false);
    setIncreasedContrast(false);
}

}  // namespace marrowby
