/* A library by the HTTP library's name with none of its functions, for the start-up test where the
   real one cannot be had. */
int tessaly_not_the_http_library(void) { return 0; }
