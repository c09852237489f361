// Behaviour block of every report page. It runs after the page's data
// constants (TIMELINE_EVENTS, LOG_SUMMARY, SEARCH_INDEX, SITE_MIN_DATE,
// SITE_MAX_DATE, TXT) and reads nothing else but the page's markup.
