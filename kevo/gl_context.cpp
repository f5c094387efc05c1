// The OpenGL context of the game window and the frame bracket around each
// drawn frame. The frame mutex held from kevo_begin_frame to kevo_end_frame
// keeps size changes and mode switches out of a frame being drawn.
#include "kevo/internal.h"

#include <SDL.h>

#include <new>

struct kevo_gl_context {
    SDL_GLContext context = nullptr;
};

kevo_gl_format kevo_choose_gl_format(int flags, int alpha_bits, int depth_bits, int stencil_bits,
                                     int accumulation_bits) {
    int colour_bits = flags & 0xff;
    if (colour_bits == 32) colour_bits = 24;  // the alpha channel is asked for on its own
    kevo_gl_format format;
    format.green = (colour_bits + 2) / 3;  // 16 bits are 5-6-5
    format.red = (colour_bits - format.green + 1) / 2;
    format.blue = colour_bits - format.green - format.red;
    format.alpha = alpha_bits;
    format.depth = depth_bits;
    format.stencil = stencil_bits;
    format.accumulation = accumulation_bits;
    return format;
}

void kevo_apply_gl_format(const kevo_gl_format& format) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil);
    int accumulation_channel = format.accumulation / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation_channel);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Fixed-function drawing and the ARB shader objects need the old profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

kevo_window* kevo_open_gl_window(const char* title, int width, int height, int flags, int alpha_bits,
                                 int depth_bits, int stencil_bits, int accumulation_bits) {
    kevo_gl_format format = kevo_choose_gl_format(flags, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
    kevo_window* window = kevo_open_window_with_format(title, width, height, flags, &format);
    if (!window) return nullptr;
    window->gl = new (std::nothrow) kevo_gl_context;
    if (!window->gl) {
        kevo_close_window(window);
        return nullptr;
    }
    // Made and current on the calling thread, also when the window's
    // messages run on a thread of their own.
    kevo_log("Creating OpenGL context\n");
    window->gl->context = SDL_GL_CreateContext(window->handle);
    if (!window->gl->context) {
        kevo_log("%s\n", SDL_GetError());
        kevo_log("Couldn't create OpenGL context\n");
        kevo_close_gl_window(window);
        return nullptr;
    }
    return window;
}

void kevo_close_gl_window(kevo_window* window) {
    if (!window) return;
    if (window->gl) {
        if (window->gl->context) {
            kevo_log("Deleting OpenGL context\n");
            SDL_GL_MakeCurrent(window->handle, nullptr);
            SDL_GL_DeleteContext(window->gl->context);
        }
        delete window->gl;
        window->gl = nullptr;
    }
    kevo_close_window(window);
}

kevo_frame* kevo_begin_frame(kevo_window* window) {
    if (!window || !window->gl || window->hidden) return nullptr;
    kevo_lock_mutex(window->frame_mutex);
    if (window->suspended) {
        kevo_unlock_mutex(window->frame_mutex);
        return nullptr;
    }
    window->frame = kevo_frame{nullptr, window->requested_width, window->requested_height, 0, 0};
    // With a message thread the window is that thread's to ask; the size it
    // keeps under the frame mutex is current.
    if (!window->threaded) {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window->handle, &width, &height);
        if (width > 0 && height > 0) {
            window->frame.width = width;
            window->frame.height = height;
        }
    }
    return &window->frame;
}

int kevo_end_frame(kevo_window* window) {
    if (!window || !window->gl) return 0;
    // SDL reports a refused swap (no context current here) only as an error text.
    SDL_ClearError();
    SDL_GL_SwapWindow(window->handle);
    int swapped = SDL_GetError()[0] == '\0';
    kevo_unlock_mutex(window->frame_mutex);
    return swapped;
}

void* kevo_gl_get_proc_address(const char* name) {
    return SDL_GL_GetProcAddress(name);
}
