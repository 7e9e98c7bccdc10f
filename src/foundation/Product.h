// The program's name, version and website, as it names itself in titles,
// files, metadata and the user agent.
#pragma once

#define SKYLUMEN_PRODUCT "Skylumen"
#define SKYLUMEN_VERSION "3.11"

// The product website address and its host, values of the build. The
// defaults are a reserved documentation address that reaches no real host.
#ifndef SKYLUMEN_WEBSITE
#define SKYLUMEN_WEBSITE "https://skylumen.example/"
#endif
#ifndef SKYLUMEN_WEB_HOST
#define SKYLUMEN_WEB_HOST "skylumen.example"
#endif
