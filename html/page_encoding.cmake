# qbx_page_encoding: a page's encoding as a browser finds it, decoding with glibc's iconv and the
# way back to the page's own bytes. Standard library, iconv and qbx_text only.
qbx_add_library(qbx_page_encoding STATIC ${CMAKE_CURRENT_LIST_DIR}/page_encoding.cpp)
target_link_libraries(qbx_page_encoding PUBLIC qbx_text qbx_html)
