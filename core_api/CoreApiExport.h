/*
 * Gives marked classes default symbol visibility, whichever way YMR_COREAPI_BUILD is set.
 */
#pragma once

#if defined(YMR_COREAPI_BUILD)
#define YMR_COREAPI_EXPORT __attribute__((visibility("default")))
#else
#define YMR_COREAPI_EXPORT __attribute__((visibility("default")))
#endif
