#include "MarrowbyCore/Accounts/SignInOptions.h"

#include "MarrowbyCore/JSON/Coding.h"

MARROWBY_JSON_CODING(marrowby::SignInOptions)
