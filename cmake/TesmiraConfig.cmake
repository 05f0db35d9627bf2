# Build settings that the code reads through the generated TesmiraConfig.h.
set(TESMIRA_SERVICE_BASE_URL "https://tesmira.example/" CACHE STRING "Base URL of the card-data service")
set(TESMIRA_APP_IDENTIFIER "example.tesmira.app" CACHE STRING "Reverse-DNS identifier of the application")
set(TESMIRA_URL_SCHEME "example.tesmira.app" CACHE STRING "The application's own URL scheme (OAuth callback)")
set(TESMIRA_SITE_HOST "tesmira.example" CACHE STRING "Host of the service's web site")
set(TESMIRA_SUPPORT_EMAIL "support@tesmira.example" CACHE STRING "Support address of the About tab")
set(TESMIRA_MAKER_CREDIT "Made by the Tesmira team." CACHE STRING "Maker credit of the About tab")
