/*
 * Sizes the data, header and trailer blocks; by default data stays null with a two-word header.
 */
#include "analysis/buffer.h"

namespace korvane {

Buffer::Buffer() : m_header(kDefaultHeaderWords) {}

Buffer::Buffer(std::size_t dataWords, std::size_t headerWords, std::size_t trailerWords)
    : m_data(dataWords), m_header(headerWords), m_trailer(trailerWords) {}

}  // namespace korvane
