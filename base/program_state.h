// ProgramState: the one program-wide record of the routing program.
#pragma once
#include <cstdint>

// The colours handed to the line editor, the pick list, the viewer and the
// place lookup; text-mode colour numbers 0-15.
struct ColourSet {
  int16_t normal;          // plain text, labels, list items, viewer text
  int16_t frame;           // frames, scroll arrows of the pick list, mileage figures
  int16_t highlight;       // highlight bar text, prompts, headings, key help
  int16_t highlight_back;  // background of the highlight bar
};

constexpr int kMaxStops = 16;

struct ProgramState {
  // Where the program itself lies: drive ("C:" or empty) and directory with
  // its trailing separator. Menu, network and place table files come from here.
  // The directory is a host path of any depth (the host's path limit).
  char program_drive[3];
  char program_dir[4096];

  // Configuration settings, as read (see base/config_file.h).
  int16_t edition;             // 1 origin and destination; 2 up to 16 stops
  int16_t route_type_setting;  // 0 user chooses; > 0 shortest only; < 0 practical only
  ColourSet colours;
  int16_t screen_back;         // background of the working screen and every window
  int16_t title_fore;          // screen files and route type titles
  int16_t logo_back;           // background of the logo screen
  int16_t message_fore;        // operator messages, "Error", progress notices
  int16_t printer_choice;      // > 0 the device LPT1, else the file "printer"
  int16_t emphasis;            // configuration value x 16 (8 -> 128, the blink bit)
  int16_t beep_pitch;          // hertz; 0 = console bell character
  int16_t beep_length;         // milliseconds; 0 = silent
  char printer_name[10];       // "LPT1" or "printer"

  int16_t batch_mode;          // 1 while a batch job runs
  char network_name[10];       // "service", "shortest", or empty until chosen
  int32_t node_count;          // N of the loaded network
  int32_t link_count;          // L of the loaded network

  // The stop list.
  int16_t stop_limit;                 // 2 in edition 1, 16 in edition 2
  uint16_t stops[kMaxStops];          // place number of each slot, 0 = empty
  int32_t stop_total[kMaxStops];      // cumulative tenths from the origin
  int16_t current_line;               // slot being edited, on row current_line + 4
  int16_t route_stop_count;           // slots covered by the last route request
  int16_t route_state;                // -1 start, 0 none, 1 valid, 2 review active

  uint8_t* key_help;           // the key help file of edition 2, or null
  uint32_t key_help_size;

  int16_t message_code;        // pending operator message, 0 = none
  char line_buffer[80];        // scratch text
};

extern ProgramState program;

// Resets `program` to its start-up values (all zero, route_state -1).
void reset_program_state();
