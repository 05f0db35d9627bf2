#include "MarrowbyCore/Models/Completion.h"

#include "MarrowbyCore/JSON/Coding.h"

MARROWBY_JSON_CODING(marrowby::Completion::Rarity)
MARROWBY_JSON_CODING(marrowby::Completion::SetProgress)
MARROWBY_JSON_CODING(marrowby::Completion)
