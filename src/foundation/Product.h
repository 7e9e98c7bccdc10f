// The program's name, version and website, as it names itself in titles,
// files, metadata and the user agent.
#pragma once

#define SKYLUMEN_PRODUCT "Skylumen"
#define SKYLUMEN_VERSION "3.11"

// The host of the product website; the build may give another.
#ifndef SKYLUMEN_WEB_HOST
#define SKYLUMEN_WEB_HOST "www.skylumen.org"
#endif

// The product website address.
#define SKYLUMEN_WEBSITE "https://" SKYLUMEN_WEB_HOST "/skylumen"
