#include "MarrowbyCore/Models/CardSet.h"

#include "MarrowbyCore/JSON/Coding.h"

MARROWBY_JSON_CODING(marrowby::Game)
MARROWBY_JSON_CODING(std::vector<marrowby::Game>)
MARROWBY_JSON_CODING(marrowby::CardSet)
MARROWBY_JSON_CODING(std::vector<marrowby::CardSet>)
MARROWBY_JSON_CODING(marrowby::RarityCount)
MARROWBY_JSON_CODING(marrowby::SetDetail)
