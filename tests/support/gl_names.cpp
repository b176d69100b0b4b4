// SPDX-License-Identifier: MIT
// GL state in words for the in-process tests' failure messages: the names of the constants they
// compare state with, the errors raised, and stacks left off balance.
#include "gl_env.h"

#include <GL/freeglut.h>

// Turns GL state into text for comparing and printing: numbers into constant names, pending errors
// and leftover stack depths into a string that is empty when nothing is wrong. glErrors drains
// GL's own error flags, so calling it also clears them for the next check. It and stacksOffBalance
// query the current context, so a window must be current first.
std::string glName(int value)
{
    struct Named {
        GLenum value;
        const char* name;
    };
    // The first matching row wins, so a constant sharing its number with an earlier row would read
    // as that one: 515 gives GL_LEQUAL, while 1 has no row and gives "1".
    static const Named names[] = {
        {GL_NEVER, "GL_NEVER"},
        {GL_LESS, "GL_LESS"},
        {GL_EQUAL, "GL_EQUAL"},
        {GL_LEQUAL, "GL_LEQUAL"},
        {GL_GREATER, "GL_GREATER"},
        {GL_NOTEQUAL, "GL_NOTEQUAL"},
        {GL_GEQUAL, "GL_GEQUAL"},
        {GL_ALWAYS, "GL_ALWAYS"},
        {GL_FRONT, "GL_FRONT"},
        {GL_BACK, "GL_BACK"},
        {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
        {GL_AMBIENT, "GL_AMBIENT"},
        {GL_DIFFUSE, "GL_DIFFUSE"},
        {GL_SPECULAR, "GL_SPECULAR"},
        {GL_EMISSION, "GL_EMISSION"},
        {GL_AMBIENT_AND_DIFFUSE, "GL_AMBIENT_AND_DIFFUSE"},
        {GL_FLAT, "GL_FLAT"},
        {GL_SMOOTH, "GL_SMOOTH"},
        {GL_DONT_CARE, "GL_DONT_CARE"},
        {GL_FASTEST, "GL_FASTEST"},
        {GL_NICEST, "GL_NICEST"},
        {GL_MODELVIEW, "GL_MODELVIEW"},
        {GL_PROJECTION, "GL_PROJECTION"},
        {GL_TEXTURE, "GL_TEXTURE"},
        {GL_POINT, "GL_POINT"},
        {GL_LINE, "GL_LINE"},
        {GL_FILL, "GL_FILL"},
    };
    for (const Named& named : names) {
        if (static_cast<int>(named.value) == value) {
            return named.name;
        }
    }
    return std::to_string(value);
}

std::string glErrors()
{
    std::string errors;
    // Each glGetError call hands back one flag and clears it, so only a loop empties them all;
    // 1280 then 1282 reads "1280, 1282".
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        errors += (errors.empty() ? "" : ", ") + std::to_string(error);
        if (errors.size() > 200) {
            break; // a lost context keeps answering
        }
    }
    return errors;
}

std::string stacksOffBalance()
{
    GLint modelview = 0, projection = 0, attributes = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
    // Matrix stack depths count the current matrix, so they rest at 1; an unpopped glPushMatrix
    // shows as modelview 2.
    if (modelview == 1 && projection == 1 && attributes == 0) {
        return "";
    }
    return "modelview " + std::to_string(modelview) + ", projection " + std::to_string(projection) + ", attributes " +
           std::to_string(attributes);
}
